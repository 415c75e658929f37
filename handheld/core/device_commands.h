#pragma once
// Short terminal commands: delete, length, file lists, deleted list, restore, machine
// information, clock, flash erase, program start and the state query. Each runs in the
// ESC serial form, the ESC USB form or the legacy form, chosen by detection at each call.
#include <cstdint>

namespace qm {

constexpr int kListEntry = 24;        // size (4, big-endian) + name (20)
constexpr int kDeletedEntry = 32;
constexpr int kListFileEntries = 255; // the getlist buffer
constexpr int kLegacyListMax = 512;   // records a legacy listing takes

int deletefile(int port, const char* name);
int erase_flash(int port, int start, int count);
int gorun(int port);
int getmachinfo(int port, int code, void* out);
int getfilelen(int port, const char* name, std::int32_t* length);
int getdellist(int port, void* out, std::int32_t* count);
int getlistbuf(int port, void* out, std::int32_t* count);
int getlist(int port);
int restore_file(int port, int number);
int wGetDateTime(char* date, char* time, int link, int port);
int wSetDateTime(const char* date, const char* time, int link, int port);
int hs_state(int n);

// getlistbuf into a buffer of `capacity` entries.
int getlistbuf_into(void* out, std::int32_t* count, int capacity);
// getlistbuf without progress reporting. capacity: entries the buffer holds (a legacy
// listing longer than that is cut).
int list_files_quiet(int port, void* out, std::int32_t* count, int capacity = kLegacyListMax);

// The clock of the terminal found (no hand-over to other libraries): found is false and
// the result 119 when there is none.
int read_clock(char* date, char* time, bool* found);
int set_clock(const char* date, const char* time, bool* found);

// The machine-information exchange on a known link (port 255: USB), without detection;
// `out` holds at least 257 bytes.
int machine_info_com(int port, int code, std::uint8_t* out);
int machine_info_usb(int code, std::uint8_t* out);

} // namespace qm
