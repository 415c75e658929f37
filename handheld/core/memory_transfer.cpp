/*
 * Copies a region of the terminal's memory to or from a PC file and reads the machine number, over
 * serial or USB. The four public copy calls check the path, then memory_command detects the port
 * and picks the serial or the USB routine. That routine does its link work inside a lambda, so an
 * early return still reaches the clean-up that ends the progress display and closes the port.
 * getmno chooses its way by terminal and version; for some versions it uploads a piece of memory
 * to a scratch file and searches it with find_machine_number.
 */
#include "handheld/core/memory_transfer.h"

#include "handheld/core/device_commands.h"
#include "handheld/core/esc_exchange.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/legacy_commands.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"
#include "handheld/core/version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr int kSerialMemBlock = 2048;
constexpr int kSerialRamDownBlock = 4096;
constexpr int kUsbMemBlock = 8192;
constexpr int kMemBaud = 115200;
constexpr int kCommandRate = 38400;
// Counted over the whole transfer, not per block: three rejected blocks are repeated, the fourth
// ends the transfer with kRetryError.
constexpr int kMaxResends = 3;

// Closes the file when the scope ends; setting the pointer to null lets close() be called earlier
// without a second fclose.
struct FileCloser {
    std::FILE* f = nullptr;
    ~FileCloser() { close(); }
    void close()
    {
        if (f)
            std::fclose(f);
        f = nullptr;
    }
};

// A received file is written beside its final name under a name of its own and put in place
// when complete.
struct ReceivedFile {
    IncomingFile file;
    bool open(const char* p) { return file.create(p); }
    // The file to receive into and a block of n bytes for what arrives.
    int open(const char* p, std::unique_ptr<std::uint8_t[]>& block, std::size_t n)
    {
        return open(p) ? allocate_block(block, n) : kFileError;
    }
    bool append(const std::uint8_t* bytes, std::size_t n) { return std::fwrite(bytes, 1, n, file.file()) == n; }
    // Moves the file into place on success; removes the partial file otherwise.
    int finish(int result)
    {
        // Without an open file there is nothing to move or remove, so the earlier error passes
        // through unchanged.
        if (!file.file())
            return result;
        // Failing to put the file in place turns only a kOk into kFileError; a transfer error that
        // came first is kept, since it is the cause.
        if (!file.finish(result == kOk) && result == kOk)
            result = kFileError;
        return result;
    }
};

// Sends the value high byte first, so 0x00010000 goes out as 00 01 00 00, and stops at the first
// byte that fails. It sends nothing when *r already holds an error, so two calls can follow each
// other with a single check after both.
void put_be32(SerialIo& io, std::uint32_t v, int* r)
{
    for (int shift = 24; shift >= 0 && *r == kOk; shift -= 8)
        *r = io.echoed(std::uint8_t(v >> shift), kTransmitError);
}

// Receives a region over serial in blocks, each followed by one checksum byte. With byte_echo the
// command is ']' and each data byte is written back as it arrives; without it the command is '^'
// and a block is read in one go. The output file and the block buffer come first, so a path that
// can't be created ends the work before com_open.
int upload_com(int port, bool byte_echo, std::uint32_t start, std::uint32_t size, const char* path)
{
    ThreadLinkState& rec = link_state();
    ReceivedFile out;
    std::unique_ptr<std::uint8_t[]> block;
    int result = kOk;
    [&] {
        if ((result = out.open(path, block, kSerialMemBlock)) != kOk)
            return;
        // The rate is raised before the port is opened for the transfer; the clean-up puts it back
        // to 38400 after closeport, on failures too.
        if ((result = set_device_baud(port, kMemBaud)) != kOk)
            return;
        if ((result = com_open(port, kParityEven, kThreadBaud)) != kOk)
            return;
        SerialIo io{rec};
        io.command(byte_echo ? ']' : '^');
        std::uint8_t hashes[8] = {};
        if ((result = io.read(hashes, 8)) != kOk)
            return;
        // All eight bytes must be '#'. With only seven the transfer ends here, before an address
        // has been sent.
        if (std::count(hashes, hashes + 8, '#') != 8) {
            result = kTransmitError;
            return;
        }
        link_pause();
        put_be32(io, start, &result);
        put_be32(io, size, &result);
        if (result != kOk)
            return;
        progress_begin(rec, bounded_text("Uploading RAM to file: %s", path).c_str());
        PercentSteps pct{rec};
        std::uint32_t accepted = 0;
        int failures = 0;
        // accepted moves on only when the checksum matches, so a rejected block is read again into
        // the same buffer. A size of 5000 gives blocks of 2048, 2048 and 904 bytes; a size of 0
        // skips the loop and goes straight to the closing '!'.
        while (accepted < size) {
            const int n = int(std::min<std::uint32_t>(size - accepted, kSerialMemBlock));
            if (byte_echo) {
                for (int i = 0; i < n; ++i) {
                    if ((result = io.read_byte(&block[i])) != kOk)
                        return;
                    io.write_byte(block[i]);
                }
            } else if ((result = io.read(block.get(), n)) != kOk) {
                return;
            }
            std::uint8_t theirs = 0;
            if ((result = io.read_byte(&theirs)) != kOk)
                return;
            if (theirs == byte_sum(block.get(), std::size_t(n))) {
                // The answer to a block is two bytes, STX and then 'O' for accepted or 'P' to have
                // the same block again.
                const std::uint8_t ok[2] = {kStxByte, 'O'};
                io.write(ok, 2);
                accepted += std::uint32_t(n);
                pct.report(accepted, size);
                // Appended only after the checksum has matched, so a repeated block doesn't end up
                // in the file twice.
                out.append(block.get(), std::size_t(n));
            } else {
                if (++failures > kMaxResends) {
                    result = kRetryError;
                    return;
                }
                const std::uint8_t again[2] = {kStxByte, 'P'};
                io.write(again, 2);
            }
        }
        result = io.expect('!');
    }();
    // Also reached by returns that come before progress_begin, so it has to cope with a display
    // that was never started.
    progress_end(rec);
    block.reset();
    closeport();
    set_device_baud(port, kCommandRate);
    return out.finish(result);
}

// The file's bytes for the region; bytes past the file's end are zero.
int read_region(const char* path, std::uint32_t size, std::unique_ptr<std::uint8_t[]>* buffer)
{
    // The trailing () zeroes the buffer, and that is what pads a short file: 100 bytes read for a
    // size of 256 leave bytes 100 to 255 at zero. At least one byte is allocated so that a size of
    // 0 still gives a valid pointer.
    buffer->reset(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(size, 1)]());
    if (!*buffer)
        return kAllocError;
    FileCloser in;
    in.f = std::fopen(path, "rb");
    if (!in.f)
        return kFileError;
    (void)std::fread(buffer->get(), 1, size, in.f);
    return kOk;
}

// Sends a region over serial; the command is 'X' with byte echo and '_' without. The whole region
// is read into memory first, so a missing file returns before the rate is changed or the port
// opened. The opening runs the other way round from upload_com: the terminal answers '!' and this
// side sends the eight '#'.
int download_com(int port, bool byte_echo, std::uint32_t start, std::uint32_t size, const char* path)
{
    ThreadLinkState& rec = link_state();
    std::unique_ptr<std::uint8_t[]> data;
    int result = read_region(path, size, &data);
    if (result != kOk)
        return result;
    [&] {
        if ((result = set_device_baud(port, kMemBaud)) != kOk)
            return;
        if ((result = com_open(port, kParityEven, kThreadBaud)) != kOk)
            return;
        SerialIo io{rec};
        io.command(byte_echo ? 'X' : '_');
        if ((result = io.expect('!')) != kOk)
            return;
        link_pause();
        const std::uint8_t hashes[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        io.write(hashes, 8);
        put_be32(io, start, &result);
        put_be32(io, size, &result);
        if (result != kOk)
            return;
        progress_begin(rec, bounded_text("Downloading file: %s to RAM", path).c_str());
        PercentSteps pct{rec};
        // 5000 bytes go as 2048, 2048 and 904 with byte echo, and as 4096 and 904 without.
        const std::uint32_t block_size = byte_echo ? kSerialMemBlock : kSerialRamDownBlock;
        std::uint32_t accepted = 0;
        int failures = 0;
        while (accepted < size) {
            const std::uint32_t n = std::min(size - accepted, block_size);
            // Taken from accepted, which stays put after a 'P', so the next round sends the same
            // bytes again.
            const std::uint8_t* block = data.get() + accepted;
            if (byte_echo) {
                for (std::uint32_t i = 0; i < n; ++i)
                    if ((result = io.echoed(block[i], kTransmitError)) != kOk)
                        return;
            } else {
                io.write(block, int(n));
            }
            io.write_byte(byte_sum(block, n));
            std::uint8_t reply[2] = {};
            if ((result = io.read(reply, 2)) != kOk)
                return;
            // Any other reply ends the transfer, because it doesn't tell whether the block was
            // taken, and carrying on could shift the data.
            if (reply[0] != kStxByte || (reply[1] != 'O' && reply[1] != 'P')) {
                result = kTransmitError;
                return;
            }
            if (reply[1] == 'O') {
                accepted += n;
                pct.report(accepted, size);
            } else if (++failures > kMaxResends) {
                result = kRetryError;
                return;
            }
        }
        result = io.expect('!');
    }();
    progress_end(rec);
    data.reset();
    closeport();
    set_device_baud(port, kCommandRate);
    return result;
}

// Receives over USB without sending an address or a length: the terminal states the size itself,
// so the start and size given to memup or ramup have no effect on this way.
int upload_usb(const char* path)
{
    ThreadLinkState& rec = link_state();
    ReceivedFile out;
    std::unique_ptr<std::uint8_t[]> block;
    int result = kOk;
    [&] {
        if ((result = out.open(path, block, kUsbMemBlock)) != kOk)
            return;
        if ((result = usb_open()) != kOk)
            return;
        UsbIo io{rec};
        if ((result = io.write_byte(']')) != kOk || (result = io.expect('!')) != kOk)
            return;
        std::uint8_t le[4] = {};
        if ((result = io.read_all(le, 4)) != kOk)
            return;
        // The length arrives low byte first: 00 08 00 00 is 2048. The top byte is cast before its
        // shift because 0x80 or more, moved up by 24 bits, doesn't fit a signed int.
        const std::uint32_t size = le[0] | (le[1] << 8) | (le[2] << 16) | (std::uint32_t(le[3]) << 24);
        progress_begin(rec, bounded_text("Uploading RAM to file: %s", path).c_str());
        PercentSteps pct{rec};
        for (std::uint32_t have = 0; have < size;) {
            int got = 0;
            const int want = int(std::min<std::uint32_t>(size - have, kUsbMemBlock));
            if ((result = io.read_some(block.get(), want, &got)) != kOk)
                return;
            // A read that succeeds without bytes would leave have unchanged and keep the loop
            // running for ever, so it counts as a transmit error.
            if (got <= 0) {
                result = kTransmitError;
                return;
            }
            out.append(block.get(), std::size_t(got));
            // Advances by what arrived, not by what was asked for, since read_some may deliver
            // less than a block.
            have += std::uint32_t(got);
            pct.report(have, size);
        }
        if ((result = io.write_byte('!')) != kOk)
            return;
        result = io.expect('!');
    }();
    progress_end(rec);
    block.reset();
    closeport();
    return out.finish(result);
}

// Sends a region over USB. There is no checksum or repeat here: each block has to be answered with
// '!', and one more '!' must follow the last block's answer.
int download_usb(std::uint32_t start, std::uint32_t size, const char* path)
{
    ThreadLinkState& rec = link_state();
    std::unique_ptr<std::uint8_t[]> data;
    int result = read_region(path, size, &data);
    if (result != kOk)
        return result;
    [&] {
        if ((result = usb_open()) != kOk)
            return;
        UsbIo io{rec};
        if ((result = io.write_byte('X')) != kOk || (result = io.expect('!')) != kOk)
            return;
        std::uint8_t head[8];
        for (int i = 0; i < 4; ++i) {
            // Low byte first, the reverse of put_be32 on serial: a start of 0x00010000 becomes 00
            // 00 01 00.
            head[i] = std::uint8_t(start >> (8 * i));
            head[4 + i] = std::uint8_t(size >> (8 * i));
        }
        if ((result = io.write(head, 8)) != kOk || (result = io.expect('!')) != kOk)
            return;
        progress_begin(rec, bounded_text("Downloading file: %s to RAM", path).c_str());
        PercentSteps pct{rec};
        for (std::uint32_t sent = 0; sent < size;) {
            const std::uint32_t n = std::min<std::uint32_t>(size - sent, kUsbMemBlock);
            // An empty write goes out directly before the last block. For 10000 bytes the first
            // block is 8192 and the second 1808; 8192 + 1808 reaches size, so the empty write
            // precedes the second.
            if (sent + n == size && (result = io.write(data.get(), 0)) != kOk)
                return;
            if ((result = io.write(data.get() + sent, int(n))) != kOk || (result = io.expect('!')) != kOk)
                return;
            sent += n;
            pct.report(sent, size);
        }
        result = io.expect('!');
    }();
    progress_end(rec);
    closeport();
    return result;
}

// Detects the terminal (no legacy form: a legacy terminal gets the ESC forms on its port).
template <class Com, class Usb>
int memory_command(Com com, Usb usb)
{
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    return port == kUsbPort ? usb() : com(port);
}

// Compares only the first five characters, so Q5R15B counts as Q5R15. The list is upper case and
// the search is exact, so the caller has to convert the version first.
bool in_search_family(const std::string& version)
{
    static const char* const family =
        "Q5R10;Q5R11;Q5R12;Q5R13;Q5R14;Q5R15;Q5R16;Q5R17;Q5R18;Q5R19;Q5R20;Q5R21;Q5R22;Q5R23;Q5R24;Q5R25;"
        "Q5R26;Q5R27;Q5R28;Q5R29";
    // A version shorter than five characters would match any part of the list.
    return version.size() >= 5 && std::strstr(family, version.substr(0, 5).c_str()) != nullptr;
}

// Copies up to the first zero byte, at most width and at most 20 characters, then adds the
// terminator; out therefore needs 21 bytes even when width is 300.
void copy_number(char* out, const std::uint8_t* text, std::size_t width)
{
    const std::size_t n = strnlen(reinterpret_cast<const char*>(text), std::min<std::size_t>(width, kMachineNumberMax));
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

// The port argument is ignored, as in the other copy calls, because detect_port supplies it. memup
// and ramup differ only in the byte echo on serial; over USB they do the same.
int memup(int, std::uint32_t start, std::uint32_t size, const char* path)
{
    if (!path)
        return kInvalidData;
    return memory_command([&](int port) { return upload_com(port, true, start, size, path); },
                          [&] { return upload_usb(path); });
}

int ramup(int, std::uint32_t start, std::uint32_t size, const char* path)
{
    if (!path)
        return kInvalidData;
    return memory_command([&](int port) { return upload_com(port, false, start, size, path); },
                          [&] { return upload_usb(path); });
}

// Pairs with ramdown as memup does with ramup: this one echoes each byte on serial, ramdown sends
// whole blocks, and both share download_usb.
int memdown(int, std::uint32_t start, std::uint32_t size, const char* path)
{
    if (!path)
        return kInvalidData;
    return memory_command([&](int port) { return download_com(port, true, start, size, path); },
                          [&] { return download_usb(start, size, path); });
}

int ramdown(int, std::uint32_t start, std::uint32_t size, const char* path)
{
    if (!path)
        return kInvalidData;
    return memory_command([&](int port) { return download_com(port, false, start, size, path); },
                          [&] { return download_usb(start, size, path); });
}

// Looks for the first 33-byte record: 'T', 'X', 0xFF, a 10-byte label with MAC at its fifth to
// seventh characters in either case, then the 20-byte number. For a record at offset 100, MAC is
// at 107 to 109 and the number at 113 to 132. Without a match out is left as it was.
int find_machine_number(const std::uint8_t* memory, std::size_t n, char* out)
{
    constexpr std::size_t kRecord = 3 + 10 + 20;
    // The bound keeps the whole record inside the image; an image shorter than 33 bytes never
    // enters the loop.
    for (std::size_t i = 0; i + kRecord <= n; ++i) {
        const std::uint8_t* p = memory + i;
        if (p[0] != 'T' || p[1] != 'X' || p[2] != 0xFF)
            continue;
        const std::uint8_t* label = p + 3;
        if (std::toupper(label[4]) == 'M' && std::toupper(label[5]) == 'A' && std::toupper(label[6]) == 'C') {
            copy_number(out, p + 13, 20);
            return kOk;
        }
    }
    return kInvalidDatas;
}

int getmno(int, char* out)
{
    if (!out)
        return kInvalidData;
    const int port = detect_port();
    if (port == kNoTerminal)
        return kNoTerminal;
    // Whatever length byte the terminal sends fits here; the caller gets 20 characters.
    std::uint8_t reply[300] = {};
    if (legacy_terminal_found()) {
        LegacyStatusInfo status{};
        const int r = legacy_status(&status);
        // Copied whatever the status call returned, so out is terminated on this way even after a
        // failure.
        copy_number(out, reinterpret_cast<const std::uint8_t*>(status.text_d), sizeof status.text_d);
        return map_legacy_code(r);
    }
    if (port == kUsbPort) {
        const int r = machine_info_usb(5, reply);
        copy_number(out, reply, sizeof reply);
        return r;
    }
    char version[kVersionBuffer] = {};
    int r = get_ver_com(port, version, sizeof version);
    if (r != kOk)
        return r;
    std::string v = version;
    for (char& c : v)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Stays 0 for versions outside the search family; those are asked for the number directly
    // instead of having their memory searched.
    std::uint32_t bytes = 0;
    if (v == "Q5R15B")
        bytes = 4096;
    else if (in_search_family(v))
        bytes = 2048;
    if (bytes == 0) {
        r = machine_info_com(port, 5, reply);
        copy_number(out, reply, sizeof reply);
        return r;
    }
    // Q5R10 to Q5R15 are read from 0x10000, Q5R16 to Q5R29 from 0x60000: Q5R12 has '1' and '2'
    // here, while Q5R20 fails on its '2'. Indexes 3 and 4 exist because a non-zero bytes means at
    // least five characters.
    const std::uint32_t start = v == "Q5R15B" || (v[3] == '1' && v[4] <= '5') ? 0x10000 : 0x60000;

    ThreadLinkState& rec = link_state();
    const int mode = rec.progress_mode;
    void* target = rec.progress_target;
    // The upload is an inner step, so the caller's progress display is switched off for it. The
    // saved mode and target are restored before the result is checked, which covers the error
    // return as well.
    set_progress(kProgressNone, nullptr);
    r = upload_com(port, false, start, bytes, "memory.qm");
    set_progress(mode, target);
    if (r != kOk) {
        std::remove("memory.qm");
        return r;
    }
    std::vector<std::uint8_t> memory(bytes);
    std::FILE* f = std::fopen("memory.qm", "rb");
    if (!f)
        return kFileError;
    const std::size_t got = std::fread(memory.data(), 1, memory.size(), f);
    std::fclose(f);
    std::remove("memory.qm");
    // Searches only the bytes read back, so a short file isn't searched past its end.
    return find_machine_number(memory.data(), got, out);
}

// Writes the file even when getmno fails; its code is returned afterwards, unless a file error
// takes its place.
int getnumfile(int port)
{
    // Zero-filled because getmno can return without touching it, and all 20 bytes are written
    // whatever the length of the number.
    char number[kMachineNumberMax + 1] = {};
    const int r = getmno(port, number);
    std::FILE* f = std::fopen("machno", "wb");
    if (!f)
        return kFileError;
    const bool written = std::fwrite(number, 1, kMachineNumberMax, f) == kMachineNumberMax;
    // fclose stands first so that it runs even after a failed write; its result matters because
    // buffered bytes may reach the disk only then.
    if (std::fclose(f) != 0 || !written)
        return kFileError;
    return r;
}

} // namespace qm
