#include "handheld/core/table_commands.h"

#include "handheld/core/dbf_index.h"
#include "handheld/core/esc_exchange.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/table_download.h"
#include "handheld/core/usb_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr int kTableBlock = 2048;
constexpr int kFailureBudget = 5;   // the fifth failed reply ends a numbered-table transfer

std::uint8_t table_digit(int number)
{
    return static_cast<std::uint8_t>('0' + number);
}

// Port number lines and result lines of the numbered-table commands.
void log_port(const char* tag, int port)
{
    log_result(tag, port);
}

struct FileCloser {
    std::FILE* f = nullptr;
    ~FileCloser()
    {
        if (f)
            std::fclose(f);
    }
};

// Hexadecimal digit value as the terminal's tools count it: above 0x40 a letter.
int hex_value(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x40 ? u - 0x37 : u - 0x30;
}

std::uint8_t hex_byte(const std::string& text, std::size_t at)
{
    return static_cast<std::uint8_t>(hex_value(text[at]) * 16 + hex_value(text[at + 1]));
}

} // namespace

// ---- password -----------------------------------------------------------------------

int down_psd_com(int port, const char* password)
{
    ThreadLinkState& rec = link_state();
    int r = com_open(port, kParityEven, kThreadBaud);
    if (r == kOk) {
        SerialIo io{rec};
        io.command('I');
        r = io.expect('!');
        if (r == kOk) {
            std::uint8_t packet[16] = {'#', '#', '#', '#', '#', '#', '#', '#'};
            std::memcpy(packet + 8, password, strnlen(password, 8));
            io.write(packet, 16);
            r = io.expect('!');
            if (r == kOk)
                r = kDownloadPswCompleted;
        }
    }
    closeport();
    return r;
}

int down_psd_usb(const char* password)
{
    ThreadLinkState& rec = link_state();
    int r = usb_open();
    if (r == kOk) {
        UsbIo io{rec};
        r = io.write_byte('I');
        if (r == kOk)
            r = io.expect('!');
        if (r == kOk) {
            std::uint8_t packet[8];
            std::memset(packet, ' ', 8);
            std::memcpy(packet, password, strnlen(password, 8));
            r = io.write(packet, 8);
        }
        if (r == kOk)
            r = io.expect('!');
        if (r == kOk)
            r = kDownloadPswCompleted;
    }
    closeport();
    return r;
}

int down_psd(const char* password)
{
    if (!password)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    log_port("down_psd testport: ", port);
    if (port == kUsbPort) {
        const int r = down_psd_usb(password);
        log_result("down_psd usb: ", r);
        return r;
    }
    const int r = down_psd_com(port, password);
    log_result("down_psd com: ", r);
    return r;
}

int down_psd_new(int, const char* password)
{
    if (!password)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    return port == kUsbPort ? down_psd_usb(password) : down_psd_com(port, password);
}

// ---- program ------------------------------------------------------------------------

int down_prg_com(const char* path)
{
    if (split_path(path).extension == ".dwn") {
        const int r = downfile(link_state().current_port, path);
        return r == kOk ? int(kDownloadProgramCompleted) : r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kOpenFileError;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A file whose addresses cannot be met is refused before anything is sent.
    std::size_t count = 0;
    const bool starts_right = !text.empty() && text[0] == '8';
    if (starts_right) {
        if (text.size() < 8)
            return kFileFormatError;
        const unsigned start = (hex_byte(text, 0) << 8) | hex_byte(text, 2);
        const unsigned end = (hex_byte(text, 4) << 8) | hex_byte(text, 6);
        if (end < start || text.size() < 8 + 2 * std::size_t(end - start))
            return kFileFormatError;
        count = end - start;
    }
    ThreadLinkState& rec = link_state();
    int r = com_open(rec.current_port, kParityEven, kThreadBaud);
    if (r == kOk) {
        SerialIo io{rec};
        [&] {
            io.command('J');
            std::uint8_t b = 0;
            if ((r = io.read_byte(&b)) != kOk)
                return;
            if (b != '!') {
                r = kCommTransmitError;
                return;
            }
            const std::uint8_t hashes[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
            io.write(hashes, 8);
            if (!starts_right) {
                r = kFileFormatError;
                return;
            }
            for (std::size_t i = 0; i < 4 + count; ++i)
                if ((r = io.echoed(hex_byte(text, 2 * i), kCommTransmitError)) != kOk)
                    return;
            if ((r = io.read_byte(&b)) != kOk)
                return;
            r = b == '!' ? kDownloadProgramCompleted : kCommTransmitError;
        }();
    }
    closeport();
    return r;
}

int down_prg(const char* path)
{
    if (!path)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    log_port("down_prg testport: ", port);
    if (port == kUsbPort) {
        const int r = download_usb(path);
        log_result("down_prg usb_down: ", r);
        return r == kOk ? int(kDownloadProgramCompleted) : r;
    }
    log_result("down_prg com_down: ", 254);
    return down_prg_com(path);
}

// ---- table download -----------------------------------------------------------------

int down_dbf_com(const char* path, int number)
{
    FileCloser file;
    file.f = std::fopen(path, "rb");
    if (!file.f)
        return kOpenFileError;
    std::fseek(file.f, 0, SEEK_END);
    const long size = std::ftell(file.f);
    std::fseek(file.f, 0, SEEK_SET);
    if (size < 0)
        return kOpenFileError;

    std::uint8_t name[9] = {};
    const std::string stem = split_path(path).stem;
    std::memcpy(name, stem.data(), std::min<std::size_t>(stem.size(), 8));
    name[8] = byte_sum(name, 8);

    ThreadLinkState& rec = link_state();
    int r = com_open(rec.current_port, kParityEven, kThreadBaud);
    if (r == kOk) {
        SerialIo io{rec};
        [&] {
            const std::uint8_t digit = table_digit(number);
            const std::uint8_t cmd[3] = {kEscByte, 'B', digit};
            io.write(cmd, 3);
            std::uint8_t b = 0;
            if ((r = io.read_byte(&b)) != kOk)
                return;
            if (b != kStxByte) {
                r = kCommTransmitError;
                return;
            }
            if ((r = io.read_byte(&b)) != kOk)
                return;
            if (b != digit) {
                r = kCommTransmitError;
                return;
            }
            const std::uint8_t hashes[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
            io.write(hashes, 8);
            int failures = 0;
            // Sends a packet until the terminal answers 0x02 "O"; one budget for the command.
            auto send_until_taken = [&](const std::uint8_t* packet, int n) {
                for (;;) {
                    io.write(packet, n);
                    std::uint8_t reply[2] = {};
                    if ((r = io.read(reply, 2)) != kOk)
                        return false;
                    if (reply[0] == kStxByte && reply[1] == 'O')
                        return true;
                    if (++failures >= kFailureBudget) {
                        r = kCommTransmitError;
                        return false;
                    }
                }
            };
            if (!send_until_taken(name, 9))
                return;
            const auto size32 = static_cast<std::uint32_t>(size);
            for (int shift = 24; shift >= 0; shift -= 8)
                if ((r = io.echoed(std::uint8_t(size32 >> shift), kCommTransmitError)) != kOk)
                    return;
            std::uint8_t block[kTableBlock + 1];
            for (;;) {
                const std::size_t n = std::fread(block, 1, kTableBlock, file.f);
                if (n == 0)
                    break;
                block[n] = byte_sum(block, n);
                if (!send_until_taken(block, int(n + 1)))
                    return;
            }
            if ((r = io.read_byte(&b)) != kOk)
                return;
            r = b == '!' ? kDownloadDbfCompleted : kCommTransmitError;
        }();
    }
    closeport();
    return r;
}

int down_dbf(const char* path, int number)
{
    if (!path)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    log_port("down_dbf test_port: ", port);
    log_result("down_dbf idx: ", send_dbf_indexes(port, path));
    if (port == kUsbPort) {
        const int r = download_usb(path);
        log_result("down_dbf usb_down: ", r);
        return r == kOk ? int(kDownloadDbfCompleted) : r;
    }
    log_result("down_dbf com_down: ", 254);
    return down_dbf_com(path, number);
}

// ---- table upload -------------------------------------------------------------------

int up_dbf_com(const char* path, int number)
{
    ThreadLinkState& rec = link_state();
    int r = com_open(rec.current_port, kParityEven, kThreadBaud);
    // Received beside its final name under a name of its own and put in place when complete.
    IncomingFile file;
    if (r == kOk && !file.create(path))
        r = kOpenFileError;
    if (r == kOk) {
        SerialIo io{rec};
        [&] {
            const std::uint8_t cmd[3] = {kEscByte, 'D', table_digit(number)};
            io.write(cmd, 3);
            std::uint8_t hashes[8] = {};
            if ((r = io.read(hashes, 8)) != kOk)
                return;
            if (std::count(hashes, hashes + 8, '#') != 8) {
                r = kCommError;
                return;
            }
            std::uint32_t size = 0;
            for (int i = 0; i < 4; ++i) {
                std::uint8_t b = 0;
                if ((r = io.read_byte(&b)) != kOk)
                    return;
                io.write_byte(b);
                size = (size << 8) | b;
            }
            std::uint8_t block[kTableBlock];
            int failures = 0;
            for (std::uint32_t done = 0; done < size;) {
                const std::uint32_t n = std::min<std::uint32_t>(kTableBlock, size - done);
                std::uint8_t sum = 0;
                for (std::uint32_t i = 0; i < n; ++i) {
                    if ((r = io.read_byte(&block[i])) != kOk)
                        return;
                    io.write_byte(block[i]);
                    sum = std::uint8_t(sum + block[i]);
                }
                std::uint8_t theirs = 0;
                if ((r = io.read_byte(&theirs)) != kOk)
                    return;
                if (theirs == sum) {
                    if (std::fwrite(block, 1, n, file.file()) != n) {
                        r = kOpenFileError;
                        return;
                    }
                    const std::uint8_t ok[2] = {kStxByte, 'O'};
                    io.write(ok, 2);
                    done += n;
                } else {
                    if (++failures >= kFailureBudget) {
                        r = kCommTransmitError;
                        return;
                    }
                    const std::uint8_t again[2] = {kStxByte, 'P'};
                    io.write(again, 2);
                }
            }
            std::uint8_t b = 0;
            if ((r = io.read_byte(&b)) != kOk)
                return;
            r = b == '!' ? kUploadDbfCompleted : kCommTransmitError;
        }();
    }
    closeport();
    if (file.file() && !file.finish(r == kUploadDbfCompleted) && r == kUploadDbfCompleted)
        r = kOpenFileError;
    return r;
}

int up_dbf(const char* path, int number)
{
    if (!path)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    log_port("up_dbf:: testport(): ", port);
    log_result(path, number);
    if (port == kUsbPort) {
        const int r = upload_usb(split_path(path).name.c_str(), path);
        log_result("up_dbf usb down: ", r);
        return r == kOk ? int(kUploadDbfCompleted) : r;
    }
    log_result("up_dbf com down: ", 254);
    return up_dbf_com(path, number);
}

// ---- table delete -------------------------------------------------------------------

int del_dbf_com(int number)
{
    if (number < 1 || number > 8)
        return kInvalidData;
    ThreadLinkState& rec = link_state();
    int r = com_open(rec.current_port, kParityEven, kThreadBaud);
    if (r == kOk) {
        SerialIo io{rec};
        const std::uint8_t cmd[3] = {kEscByte, 'F', table_digit(number)};
        io.write(cmd, 3);
        std::uint8_t b = 0;
        r = io.read_byte(&b);
        if (r == kOk)
            r = kDeleteDbfCompleted;
    }
    closeport();
    return r;
}

int del_dbf(int number)
{
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    log_port("del_dbf testport: ", port);
    if (port == kUsbPort)
        return kDeleteDbfCompleted;
    return del_dbf_com(number);
}

// ---- boot loader --------------------------------------------------------------------

namespace {

int write_bytes_singly(SerialIo& io, const std::string& text)
{
    for (unsigned char c : text) {
        const int r = io.write_byte(c);
        if (r != kOk)
            return r;
    }
    return kOk;
}

// Reads the echo of a line, at most `limit` bytes, stopping at a failed read, a line feed
// or the first byte that differs; returns the number of matching bytes.
std::size_t matching_echo(SerialIo& io, const std::string& line, std::size_t limit)
{
    std::size_t matched = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        std::uint8_t b = 0;
        if (io.read_byte(&b) != kOk || b == '\n' || i >= line.size() || b != static_cast<std::uint8_t>(line[i]))
            break;
        ++matched;
    }
    return matched;
}

} // namespace

int bbug(int port, const char* path, int end_mode)
{
    if (!path)
        return kFileError;
    FileCloser file;
    file.f = std::fopen(path, "rb");
    if (!file.f)
        return kFileError;
    std::fseek(file.f, 0, SEEK_END);
    const long length = std::ftell(file.f);
    std::fseek(file.f, 0, SEEK_SET);

    ThreadLinkState& rec = link_state();
    SerialIo io{rec};
    int r = kOk;
    [&] {
        // Each step line at its rate; the port is reopened at the next rate after it.
        struct Step {
            int baud;
            const char* line;
        };
        const Step steps[] = {{9600, "FFFFF200022400\n"}, {19200, "FFFFF9020100\n"}, {kThreadBaud, "FFFFF9030138\n"}};
        for (std::size_t s = 0; s < 3; ++s) {
            if ((r = com_open(port, kParityNone, steps[s].baud)) != kOk)
                return;
            if (s == 0) {
                io.write_byte('d');
                std::uint8_t answer = 0;
                if (io.read_byte(&answer) != kOk || answer != 0x40) {
                    r = kBbugConnect;
                    return;
                }
            }
            write_bytes_singly(io, steps[s].line);
            closeport();
        }
        if ((r = com_open(port, kParityNone, 115200)) != kOk)
            return;
        const std::string step4 = "FFFFF200022410\n";
        write_bytes_singly(io, step4);
        if (matching_echo(io, step4, 15) < 14) {
            r = kBbugBaud;
            return;
        }
        progress_begin(rec, bounded_text("正在下装：%s", path).c_str());
        PercentSteps pct{rec};
        char buf[1024];
        while (std::fgets(buf, sizeof buf, file.f)) {
            std::string line(buf);
            if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
                line.replace(line.size() - 2, 2, "\n");
            write_bytes_singly(io, line);
            const std::size_t need = line.empty() ? 0 : line.size() - 1;
            // Nothing is awaited beyond the line itself.
            if (matching_echo(io, line, line.size()) < need) {
                r = kTransmitError;
                return;
            }
            pct.report(static_cast<unsigned long long>(std::max(0L, std::ftell(file.f))),
                       static_cast<unsigned long long>(std::max(1L, length)));
        }
        const char* end = end_mode == 1 ? "0010000000\n" : "0020000000\n";
        r = io.write(end, 11);
    }();
    progress_end(rec);
    closeport();
    return r;
}

} // namespace qm
