#pragma once
// Small helpers of the short ESC-protocol commands (device commands, memory transfers,
// numbered tables): byte-level exchanges on the thread's open serial port or USB pipes.
#include "handheld/core/link_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::uint8_t kStxByte = 0x02;
// The rate com_open takes as "the thread's current baud".
constexpr int kThreadBaud = 38400;

// 8-bit sum of a byte range.
std::uint8_t byte_sum(const void* bytes, std::size_t n);

// A zero-padded field of `width` bytes holding at most the first `width` bytes of text.
std::vector<std::uint8_t> padded_field(const std::string& text, std::size_t width);

// True when the terminal last found by this thread speaks the legacy text protocol.
bool legacy_terminal_found();
// Legacy code to library code: 0 -> 1, 1 -> 999, others unchanged.
int map_legacy_code(int code);

// printf-style caption, cut to a bounded length.
std::string bounded_text(const char* format, const char* text);
std::string bounded_number(const char* format, int number);

struct SerialIo {
    ThreadLinkState& rec;
    int write(const void* bytes, int n);
    int write_byte(std::uint8_t b);
    // ESC and the letter.
    int command(std::uint8_t letter);
    int read(void* bytes, int n);
    int read_byte(std::uint8_t* b);
    // One byte that must be `want`: 1, 202, or the read's code.
    int expect(std::uint8_t want);
    // Two bytes that must be 0x02 and `second`.
    int expect_stx(std::uint8_t second);
    // Writes a byte and reads its echo, which must equal it (else `mismatch`).
    int echoed(std::uint8_t b, int mismatch);
};

struct UsbIo {
    ThreadLinkState& rec;
    int write(const void* bytes, int n);
    int write_byte(std::uint8_t b);
    // One transfer of at most n bytes.
    int read_some(void* bytes, int n, int* got);
    // Transfers until n bytes are in; a transfer that delivers nothing is a failure (202).
    int read_all(void* bytes, int n);
    int expect(std::uint8_t want);
};

// Progress of one exchange: ended when the scope closes, so always before the link is
// closed (closing is refused while a transfer shows progress).
struct ProgressScope {
    ThreadLinkState& rec;
    bool begun = false;
    void begin(const char* caption);
    void end();
    ~ProgressScope() { end(); }
};

// Whole-number percentages, each reported once and only when grown.
struct PercentSteps {
    ThreadLinkState& rec;
    bool enabled = true;
    int last = 0;
    void report(unsigned long long done, unsigned long long total);
};

} // namespace qm
