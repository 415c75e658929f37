#include "handheld/core/esc_exchange.h"

#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm {

std::uint8_t byte_sum(const void* bytes, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return static_cast<std::uint8_t>(s);
}

std::vector<std::uint8_t> padded_field(const std::string& text, std::size_t width)
{
    std::vector<std::uint8_t> f(width, 0);
    std::memcpy(f.data(), text.data(), std::min(text.size(), width));
    return f;
}

bool legacy_terminal_found()
{
    return protocol_state().protocol_mode != kEscProtocol;
}

int map_legacy_code(int code)
{
    return code == 0 ? kOk : code == 1 ? 999 : code;
}

std::string bounded_text(const char* format, const char* text)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, text ? text : "");
    return buf;
}

std::string bounded_number(const char* format, int number)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, number);
    return buf;
}

int SerialIo::write(const void* bytes, int n)
{
    int done = 0;
    return com_write(rec, bytes, n, &done);
}

int SerialIo::write_byte(std::uint8_t b)
{
    return write(&b, 1);
}

int SerialIo::command(std::uint8_t letter)
{
    const std::uint8_t cmd[2] = {kEscByte, letter};
    return write(cmd, 2);
}

int SerialIo::read(void* bytes, int n)
{
    int got = 0;
    return com_read(rec, bytes, n, &got);
}

int SerialIo::read_byte(std::uint8_t* b)
{
    return read(b, 1);
}

int SerialIo::expect(std::uint8_t want)
{
    std::uint8_t b = 0;
    int r = read(&b, 1);
    if (r != kOk)
        return r;
    return b == want ? kOk : kTransmitError;
}

int SerialIo::expect_stx(std::uint8_t second)
{
    std::uint8_t reply[2] = {};
    int r = read(reply, 2);
    if (r != kOk)
        return r;
    return reply[0] == kStxByte && reply[1] == second ? kOk : kTransmitError;
}

int SerialIo::echoed(std::uint8_t b, int mismatch)
{
    int r = write_byte(b);
    if (r != kOk)
        return r;
    std::uint8_t echo = 0;
    r = read_byte(&echo);
    if (r != kOk)
        return r;
    return echo == b ? kOk : mismatch;
}

int UsbIo::write(const void* bytes, int n)
{
    int done = 0;
    return usb_write(rec, bytes, n, &done);
}

int UsbIo::write_byte(std::uint8_t b)
{
    return write(&b, 1);
}

int UsbIo::read_some(void* bytes, int n, int* got)
{
    return usb_read(rec, bytes, n, got);
}

int UsbIo::read_all(void* bytes, int n)
{
    auto* p = static_cast<std::uint8_t*>(bytes);
    int have = 0;
    while (have < n) {
        int got = 0;
        int r = usb_read(rec, p + have, n - have, &got);
        if (r != kOk)
            return r;
        if (got <= 0)
            return kTransmitError;
        have += got;
    }
    return kOk;
}

int UsbIo::expect(std::uint8_t want)
{
    std::uint8_t b = 0;
    int got = 0;
    int r = usb_read(rec, &b, 1, &got);
    if (r != kOk)
        return r;
    return got == 1 && b == want ? kOk : kTransmitError;
}

void ProgressScope::begin(const char* caption)
{
    progress_begin(rec, caption);
    begun = true;
}

void ProgressScope::end()
{
    if (begun)
        progress_end(rec);
    begun = false;
}

void PercentSteps::report(unsigned long long done, unsigned long long total)
{
    if (!enabled || total == 0)
        return;
    int pct = static_cast<int>(done * 100 / total);
    if (pct > last) {
        last = pct;
        progress_update(rec, pct);
    }
}

} // namespace qm
