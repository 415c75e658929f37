#pragma once
// Legacy text commands and their data phases: 28-byte header, 1024-byte chunks and a
// 16-bit check word, over the legacy link.
#include <cstdint>
#include <string>

namespace qm {

// Codes of the legacy operations (0 is success; 1..255 the terminal's refusal byte).
enum LegacyCode : int {
    kLegacyDone = 0,
    kLegacyBadArgument = 115,
    kLegacyNoHeader = 256,
    kLegacyLocalFile = 257,
    kLegacyNoLink = 258,
    kLegacyCommandFailed = 259,
    kLegacyHeaderFailed = 260,
    kLegacyChunkFailed = 261,
    kLegacyListSize = 262,
    kLegacyCheckWord = 263,
    kLegacyNoCheckWord = 264,
    kLegacyNoAck = 512,
    kLegacyNoMemory = 769,
};

constexpr int kLegacyChunk = 1024;
constexpr int kLegacyHeaderSize = 28;
constexpr int kLegacyCommandMax = 252;   // a command line is built in 255 bytes with CR LF
constexpr int kGetqmenvMax = 256;        // room the getqmenv entry point's buffer must have

#pragma pack(push, 4)
struct LegacyFileInfo {
    char name[20];
    std::uint32_t time_low;   // Windows file time (100 ns since 1601), no zone conversion
    std::uint32_t time_high;
    std::uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(LegacyFileInfo) == 32);

struct LegacyStatusInfo {
    char text_a[16];
    char text_b[16];
    char text_c[8];
    char text_d[16];   // machine number
    std::int32_t size1 = 0;
    std::int32_t size2 = 0;
    std::int32_t size3 = 0;
};

// Check word of a data phase whose chunk sum is s.
std::uint16_t legacy_check_word(std::uint32_t s);
// The chunk's share of S: its first four bytes (all when shorter).
std::uint32_t legacy_chunk_sum(const std::uint8_t* chunk, int n);
// Date and time words of a listing entry as a Windows file time.
std::uint64_t legacy_file_time(std::uint16_t date_word, std::uint16_t time_word);

// length > 0: send that many bytes of buffer after the command. length == 0 with a
// buffer: receive the data reply into it, at most capacity bytes stored (the rest is
// received and dropped so the link stays in step); length gets the stored size.
int legacy_command(const char* command, void* buffer, int* length, int capacity);
int legacy_put_file(const char* local_path, const char* device_name);
int legacy_get_file(const char* device_name, const char* local_path);
// At most capacity records are stored; count is what was stored.
int legacy_list_files(LegacyFileInfo* records, int capacity, const char* pattern, int* count);
int legacy_delete(const char* name);
int legacy_set_clock(const char* text);
int legacy_get_clock(char* buffer, int capacity);
int legacy_status(LegacyStatusInfo* record);

// Entry points: "setenv name=value"; "setenv name" with the reply (not zero-terminated)
// in buffer, at most capacity bytes.
int setqmenv(const char* name, const char* value);
int getqmenv(const char* name, char* buffer, int capacity = kGetqmenvMax);

} // namespace qm
