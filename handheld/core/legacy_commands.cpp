/*
 * Runs the legacy text commands, each over a link opened for that one operation. A command goes
 * out as a line and the terminal answers with two bytes; a data phase then moves a 28-byte header,
 * chunks of up to 1024 bytes and a check word. Whoever receives the data sends the check word, and
 * the sender of the data answers it with A5 00 when it matches. The short commands build a line
 * and go through legacy_command, while file transfers and the listing drive the link themselves.
 * Results are LegacyCode values or the terminal's own refusal byte.
 */
#include "handheld/core/legacy_commands.h"

#include "handheld/core/legacy_link.h"
#include "handheld/core/link_state.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/progress.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm {

// The word is chosen so that sum plus word is 0xFFFE modulo 65536. A sum of 10 gives 0xFFF4, and
// an empty data phase, with sum 0, gives 0xFFFE.
std::uint16_t legacy_check_word(std::uint32_t s)
{
    return static_cast<std::uint16_t>((0u - s - 2u) & 0xFFFFu);
}

// The result depends on where the data is cut: 2048 bytes of value 1 give 8 as two chunks but 4 as
// one. The callers therefore add up exactly the kLegacyChunk pieces they send or receive.
std::uint32_t legacy_chunk_sum(const std::uint8_t* chunk, int n)
{
    std::uint32_t s = 0;
    for (int i = 0; i < n && i < 4; ++i)
        s += chunk[i];
    return s;
}

std::uint64_t legacy_file_time(std::uint16_t date_word, std::uint16_t time_word)
{
    // The date word holds the year since 2000 in bits 9-15, the month in bits 5-8 and the day in
    // bits 0-4, so 0x2A62 is 2021-03-02. No field is range-checked: a date word of 0 still yields
    // a time, on 1999-11-30.
    int year = 2000 + (date_word >> 9);
    unsigned month = (date_word >> 5) & 0x0F;
    unsigned day = date_word & 0x1F;
    int hour = time_word >> 12;
    int minute = (time_word >> 5) & 0x7F;   // bits 5-11
    int second = (time_word >> 1) & 0x0F;
    // Days from 1601-01-01 to the civil date (proleptic Gregorian).
    auto days_from_civil = [](long y, unsigned m, unsigned d) {
        // January and February count as the end of the previous year, which puts the leap day last
        // and keeps it out of the month formula below.
        y -= m <= 2;
        const long era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        // Day of a year that starts on 1 March: 1 March gives 0 and 1 April gives (153 + 2) / 5 =
        // 31.
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<long>(doe) - 719468;   // days since 1970-01-01
    };
    // Both dates are counted from 1970, so the subtraction moves the origin to 1601; 1970-01-01
    // itself comes out as 134774 days.
    long days = days_from_civil(year, month, day) - days_from_civil(1601, 1, 1);
    std::uint64_t seconds = static_cast<std::uint64_t>(days) * 86400u + static_cast<std::uint64_t>(hour * 3600 + minute * 60 + second);
    return seconds * 10000000u;
}

namespace {

// One operation's legacy link, closed when the operation ends.
class Link {
public:
    // Opening includes the search for the terminal. Any result other than 1 counts as not open, so
    // callers must test open() before the first send.
    Link() { open_ = legacy_open_link(&read_, &write_) == 1; }
    // Runs on every early return as well, so no operation has to close its link by hand.
    ~Link() { legacy_close_link(&read_, &write_); }
    bool open() const { return open_; }
    bool send(const void* p, int n)
    {
        int sent = 0;
        return legacy_send(write_, p, n, &sent) == 1;
    }
    // Succeeds only when all n bytes came. After a failure the buffer may hold the part that did
    // arrive, which ack_check makes use of.
    bool receive(void* p, int n)
    {
        int got = 0;
        return legacy_receive(read_, p, n, &got) == 1 && got == n;
    }
    // Two bytes back: A5 00 is 0; else the first byte, or 512 when it is 0 or nothing came.
    int ack_check()
    {
        // Zeroed so that a read that brought nothing can be told from one that brought a single
        // byte: nothing gives 512, a lone 7 gives 7.
        std::uint8_t a[2] = {0, 0};
        if (!receive(a, 2))
            return a[0] ? static_cast<int>(a[0]) : static_cast<int>(kLegacyNoAck);
        if (a[0] == 0xA5 && a[1] == 0x00)
            return kLegacyDone;
        return a[0] ? static_cast<int>(a[0]) : static_cast<int>(kLegacyNoAck);
    }
    bool send_ack()
    {
        const std::uint8_t a[2] = {0xA5, 0x00};
        return send(a, 2);
    }
    bool send_check_word(std::uint32_t s)
    {
        // The word travels low byte first, so a sum of 10 goes out as F4 FF.
        std::uint16_t w = legacy_check_word(s);
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
        return send(b, 2);
    }
    // The terminal's check word against ours: 0 equal (then A5 00 goes back), 263, 264.
    int compare_check_word(std::uint32_t s)
    {
        std::uint8_t b[2] = {0, 0};
        if (!receive(b, 2))
            return kLegacyNoCheckWord;
        std::uint16_t theirs = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        // A matching word is accepted even when its low byte is 0.
        if (theirs == legacy_check_word(s)) {
            // Only a match is answered. On a mismatch nothing is sent and the caller just gets the
            // error code.
            send_ack();
            return kLegacyDone;
        }
        // A wrong word is sorted by its low byte alone: 0x1200 is reported as 264, 0x1234 as 263.
        return b[0] == 0 ? kLegacyNoCheckWord : kLegacyCheckWord;
    }
    bool send_header(const char* name, std::uint32_t size)
    {
        // Starting from zeros keeps the name terminated, since at most 19 of its bytes are copied,
        // and leaves bytes 20-23 at 0.
        std::uint8_t h[kLegacyHeaderSize] = {};
        if (name)
            std::memcpy(h, name, std::min<size_t>(std::strlen(name), 19));
        // The size goes out high byte first, the reverse of what receive_header reads: 1025 is
        // sent as 00 00 04 01 but would be received as 01 04 00 00.
        h[24] = static_cast<std::uint8_t>(size >> 24);
        h[25] = static_cast<std::uint8_t>(size >> 16);
        h[26] = static_cast<std::uint8_t>(size >> 8);
        h[27] = static_cast<std::uint8_t>(size);
        return send(h, kLegacyHeaderSize);
    }
    // The size of a header from the terminal (little-endian), or -1.
    long long receive_header()
    {
        std::uint8_t h[kLegacyHeaderSize] = {};
        if (!receive(h, kLegacyHeaderSize))
            return -1;
        // The top byte is widened to unsigned before the shift, so a size of 2 GiB or more stays
        // positive and cannot be mistaken for the -1 of a failed read.
        return static_cast<long long>(h[24] | (h[25] << 8) | (h[26] << 16) | (static_cast<std::uint32_t>(h[27]) << 24));
    }

private:
    LinkHandle read_ = kNoHandle;
    LinkHandle write_ = kNoHandle;
    bool open_ = false;
};

// The command line with CR LF unless it already ends with a line feed; empty when it
// does not fit the 255-byte line buffer.
std::string command_line(const char* command)
{
    // A null command is treated as an empty one and gives a bare CR LF. A valid line therefore has
    // at least one character, which lets the empty string stand for "too long".
    std::string line = command ? command : "";
    if (line.empty() || line.back() != '\n')
        line += "\r\n";
    if (line.size() > 254)
        return {};
    return line;
}

using Clock = std::chrono::steady_clock;

// Limits how often a transfer loop reaches the display: the loop calls maybe_update after each
// chunk, and most calls can return at the time check. The clock starts when the object is made, so
// it belongs right before the loop.
struct LegacyProgress {
    Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    int reported = 0;   // progress_begin reported 0

    void maybe_update(long long position, long long size)
    {
        auto now = Clock::now();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() <= link_timeouts().legacy_progress_ms)
            return;
        last = now;
        ThreadProtocolState& ps = protocol_state();
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        ps.position = static_cast<std::int32_t>(position);
        // Bytes per millisecond times 1000/1024 gives KiB per second: 2048 bytes in 1000 ms come
        // out as 2.0. The elapsed test avoids a division by zero.
        ps.speed = elapsed > 0 ? static_cast<float>(static_cast<double>(position) / static_cast<double>(elapsed) * 0.9765625) : 0.0f;
        // An empty transfer counts as complete, which also avoids dividing by a size of 0.
        int percent = size > 0 ? static_cast<int>(position * 100 / size) : 100;
        ps.position = percent;
        report(percent);
    }

    // Each whole percentage reaches the display at most once.
    void report(int percent)
    {
        if (percent <= reported)
            return;
        reported = percent;
        progress_update(link_state(), percent);
    }
};

} // namespace

// The arguments select one of three courses: a positive *length with a buffer sends data, a buffer
// without a positive length receives a reply, and a null buffer ends the command after its
// acknowledgement. The line is checked before the link opens, so a line that is too long costs no
// search for the terminal.
int legacy_command(const char* command, void* buffer, int* length, int capacity)
{
    std::string line = command_line(command);
    if (line.empty())
        return kLegacyBadArgument;
    // Read before anything else because the receiving branch resets *length to 0.
    int in_length = length ? *length : 0;
    Link link;
    if (!link.open())
        return kLegacyNoLink;
    if (!link.send(line.data(), static_cast<int>(line.size())))
        return kLegacyCommandFailed;
    int r = link.ack_check();
    if (r != kLegacyDone)
        return r;
    if (in_length > 0 && buffer) {
        if (!link.send_header("", static_cast<std::uint32_t>(in_length)))
            return kLegacyHeaderFailed;
        r = link.ack_check();
        if (r != kLegacyDone)
            return r;
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        std::uint32_t s = 0;
        for (int done = 0; done < in_length;) {
            int n = std::min(kLegacyChunk, in_length - done);
            s += legacy_chunk_sum(p + done, n);
            if (!link.send(p + done, n))
                return kLegacyChunkFailed;
            done += n;
        }
        // When sending, the terminal states its check word first and this side compares.
        return link.compare_check_word(s);
    }
    if (buffer) {
        int ignored = 0;
        // Gives the final store a target when the caller did not ask for the length.
        if (!length)
            length = &ignored;
        *length = 0;
        long long size = link.receive_header();
        if (size < 0)
            return kLegacyNoHeader;
        link.send_ack();
        // The whole reply is received so the link stays in step; only what fits is kept.
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint8_t chunk[kLegacyChunk];
        std::uint32_t s = 0;
        long long stored = 0;
        for (long long done = 0; done < size;) {
            int n = static_cast<int>(std::min<long long>(kLegacyChunk, size - done));
            if (!link.receive(chunk, n))
                return kLegacyChunkFailed;
            s += legacy_chunk_sum(chunk, n);
            // With a capacity of 1500 and a reply of 2048 bytes, the first chunk keeps 1024 bytes,
            // the second 476, and *length ends as 1500. The sum above still covers the dropped
            // bytes, as the check word needs.
            long long room = std::max<long long>(0, capacity - stored);
            long long keep = std::min<long long>(room, n);
            if (keep > 0) {
                std::memcpy(out + stored, chunk, static_cast<size_t>(keep));
                stored += keep;
            }
            done += n;
        }
        link.send_check_word(s);
        r = link.ack_check();
        // The length is set only once the terminal has accepted the check word. On failure it
        // stays 0, even though the buffer may already have been written.
        if (r == kLegacyDone)
            *length = static_cast<int>(stored);
        return r;
    }
    return kLegacyDone;
}

// Sends one file: put line, header with name and size, chunks, then the terminal's check word.
// Each step runs only while result is still kLegacyDone, so the first failure skips the rest and
// still reaches the cleanup at the end.
int legacy_put_file(const char* local_path, const char* device_name)
{
    if (!local_path || access(local_path, R_OK) != 0)
        return kLegacyLocalFile;
    FILE* f = std::fopen(local_path, "rb");
    if (!f)
        return kLegacyLocalFile;
    ThreadLinkState& rec = link_state();
    int result;
    {
        // This scope makes the link close before the file is closed and the progress display
        // ended.
        Link link;
        if (!link.open()) {
            std::fclose(f);
            return kLegacyNoLink;
        }
        std::fseek(f, 0, SEEK_END);
        long long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        const char put[] = "put\r\n";
        result = kLegacyDone;
        if (!link.send(put, 5))
            result = kLegacyCommandFailed;
        if (result == kLegacyDone)
            result = link.ack_check();
        // A given device name is used as it stands, path included; only the fallback is reduced to
        // the file-name part. The cut to 19 bytes matches the name field of the header, so the
        // caption shows the name that is sent.
        std::string name = device_name && *device_name ? device_name : split_path(local_path).name;
        if (name.size() > 19)
            name.resize(19);
        if (result == kLegacyDone && !link.send_header(name.c_str(), static_cast<std::uint32_t>(size)))
            result = kLegacyHeaderFailed;
        if (result == kLegacyDone)
            result = link.ack_check();
        if (result == kLegacyDone) {
            char caption[300];
            std::snprintf(caption, sizeof caption, "Downloading File: %s", name.c_str());
            progress_begin(rec, caption);
            LegacyProgress progress;
            std::uint8_t chunk[kLegacyChunk];
            std::uint32_t s = 0;
            long long position = 0;
            for (;;) {
                size_t n = std::fread(chunk, 1, sizeof chunk, f);
                if (n == 0)
                    break;
                s += legacy_chunk_sum(chunk, static_cast<int>(n));
                if (!link.send(chunk, static_cast<int>(n))) {
                    result = kLegacyChunkFailed;
                    break;
                }
                position += static_cast<long long>(n);
                progress.maybe_update(position, size);
                // A short read is the last one. A file of 2500 bytes ends here at its third read
                // of 452, while one of 2048 ends at the empty third read above.
                if (n < sizeof chunk)
                    break;
            }
            if (result == kLegacyDone) {
                result = link.compare_check_word(s);
                // The timed updates may stop short of 100, or never run in a quick transfer, so
                // the end is reported explicitly.
                if (result == kLegacyDone)
                    progress.report(100);
            }
        }
    }
    std::fclose(f);
    progress_end(rec);
    return result;
}

// Fetches one file into an IncomingFile, which takes the place of the local file only after the
// terminal has accepted the check word. The caller may leave the local path empty to get the
// device file's own name.
int legacy_get_file(const char* device_name, const char* local_path)
{
    std::string device = device_name ? device_name : "";
    std::string local = local_path ? local_path : "";
    // Refused only when both names are under three characters; one longer name is enough to go on.
    if (device.size() < 3 && local.size() < 3)
        return kLegacyBadArgument;
    if (local.empty()) {
        local = split_path(device).name;
        if (local.size() > 19)
            local.resize(19);
    }
    // A missing local file is fine; an existing one must be both readable and writable.
    auto local_unusable = [&] { return file_exists(local) && access(local.c_str(), R_OK | W_OK) != 0; };
    if (local_unusable())
        return kLegacyLocalFile;
    ThreadLinkState& rec = link_state();
    int result = kLegacyDone;
    IncomingFile incoming;
    {
        Link link;
        if (!link.open())
            return kLegacyNoLink;
        std::string line = "get " + device + " \r\n";
        if (line.size() > 254)
            result = kLegacyBadArgument;
        else if (!link.send(line.data(), static_cast<int>(line.size())))
            result = kLegacyCommandFailed;
        if (result == kLegacyDone)
            result = link.ack_check();
        long long size = 0;
        if (result == kLegacyDone) {
            size = link.receive_header();
            if (size < 0)
                result = kLegacyNoHeader;
            else
                link.send_ack();
        }
        // Tested again because the file may have changed while the terminal was being found and
        // asked.
        if (result == kLegacyDone && local_unusable())
            result = kLegacyLocalFile;
        FILE* f = nullptr;
        if (result == kLegacyDone) {
            char caption[300];
            std::snprintf(caption, sizeof caption, "Uploading file: %s", device.c_str());
            progress_begin(rec, caption);
            if (incoming.create(local))
                f = incoming.file();
            else
                result = kLegacyLocalFile;
        }
        if (result == kLegacyDone) {
            LegacyProgress progress;
            std::uint8_t chunk[kLegacyChunk];
            std::uint32_t s = 0;
            long long remaining = size;
            // An empty file skips the loop and still goes through the check word, with a sum of 0.
            while (remaining > 0) {
                int n = static_cast<int>(std::min<long long>(remaining, kLegacyChunk));
                if (!link.receive(chunk, n)) {
                    result = kLegacyChunkFailed;
                    break;
                }
                // A failed write abandons the transfer in mid-stream; the rest is not drained,
                // because the link is closed right after.
                if (std::fwrite(chunk, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
                    result = kLegacyLocalFile;
                    break;
                }
                s += legacy_chunk_sum(chunk, n);
                remaining -= n;
                progress.maybe_update(size - remaining, size);
            }
            if (result == kLegacyDone) {
                link.send_check_word(s);
                result = link.ack_check();
            }
        }
        // The local file is replaced only by a whole upload; a failed one leaves it as it was.
        if (f && !incoming.finish(result == kLegacyDone) && result == kLegacyDone)
            result = kLegacyLocalFile;
    }
    progress_end(rec);
    return result;
}

// Reads the whole listing into memory, verifies it, and only then converts entries, so the
// caller's records stay untouched when the transfer fails.
int legacy_list_files(LegacyFileInfo* records, int capacity, const char* pattern, int* count)
{
    // Set first so that every failure below leaves a count of 0.
    if (count)
        *count = 0;
    Link link;
    if (!link.open())
        return kLegacyNoLink;
    std::string pat = pattern && *pattern ? pattern : "*.*";
    std::string line = command_line(("ls " + pat).c_str());
    if (line.empty())
        return kLegacyBadArgument;
    if (!link.send(line.data(), static_cast<int>(line.size())))
        return kLegacyCommandFailed;
    sleep_ms(link_timeouts().legacy_list_pause_ms);
    int r = link.ack_check();
    if (r != kLegacyDone)
        return r;
    long long size = link.receive_header();
    if (size < 0)
        return kLegacyNoHeader;
    if (size % 32 != 0)
        return kLegacyListSize;
    std::vector<std::uint8_t> entries;
    // The size comes from the terminal and can approach 4 GiB, so a failed allocation becomes a
    // return code instead of an exception.
    try {
        entries.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return kLegacyNoMemory;
    }
    link.send_ack();
    std::uint32_t s = 0;
    // The entries must be taken in kLegacyChunk steps although the buffer holds them all, because
    // the sum counts the first four bytes of each step.
    for (long long done = 0; done < size;) {
        int n = static_cast<int>(std::min<long long>(kLegacyChunk, size - done));
        if (!link.receive(entries.data() + done, n))
            return kLegacyChunkFailed;
        s += legacy_chunk_sum(entries.data() + done, n);
        done += n;
    }
    link.send_check_word(s);
    r = link.ack_check();
    if (r != kLegacyDone)
        return r;
    int n = static_cast<int>(size / 32);
    int stored = 0;
    // Entries beyond capacity are dropped without an error, and a null records pointer stores
    // none.
    for (int i = 0; i < n && stored < capacity && records; ++i, ++stored) {
        const std::uint8_t* e = entries.data() + i * 32;
        LegacyFileInfo& info = records[stored];
        std::memset(&info, 0, sizeof info);
        // An entry holds the name from byte 2, the time word at 22, the date word at 24 and the
        // size at 28, numbers low byte first. The last name byte is overwritten so the name always
        // ends.
        std::memcpy(info.name, e + 2, 20);
        info.name[19] = '\0';
        std::uint16_t time_word = static_cast<std::uint16_t>(e[22] | (e[23] << 8));
        std::uint16_t date_word = static_cast<std::uint16_t>(e[24] | (e[25] << 8));
        std::uint64_t ft = legacy_file_time(date_word, time_word);
        info.time_low = static_cast<std::uint32_t>(ft);
        info.time_high = static_cast<std::uint32_t>(ft >> 32);
        info.size = static_cast<std::uint32_t>(e[28] | (e[29] << 8) | (e[30] << 16) | (static_cast<std::uint32_t>(e[31]) << 24));
    }
    if (count)
        *count = stored;
    return kLegacyDone;
}

int legacy_delete(const char* name)
{
    std::string line = std::string("del ") + (name ? name : "");
    // Zero length and a null buffer make this a plain command whose result is the terminal's
    // acknowledgement.
    int len = 0;
    return legacy_command(line.c_str(), nullptr, &len, 0);
}

int legacy_set_clock(const char* text)
{
    std::string line = std::string("setdatetime ") + (text ? text : "");
    int len = 0;
    return legacy_command(line.c_str(), nullptr, &len, 0);
}

int legacy_get_clock(char* buffer, int capacity)
{
    // The stored length is not handed back, and the reply is placed in the buffer as received,
    // with no terminator added.
    int len = 0;
    return legacy_command("getdatetime", buffer, &len, capacity);
}

int legacy_status(LegacyStatusInfo* record)
{
    // Larger than the 172 bytes expected, so a longer reply shows up as a different length instead
    // of being cut to a matching one.
    std::uint8_t reply[176] = {};
    int len = 0;
    int r = legacy_command("status", reply, &len, sizeof reply);
    // The record is filled only from a reply of exactly 172 bytes. With any other length it stays
    // untouched while r is still returned.
    if (r != kLegacyDone || len != 172 || !record)
        return r;
    auto text = [&](char* dst, int offset, int width) {
        std::memcpy(dst, reply + offset, static_cast<size_t>(width));
        dst[width - 1] = '\0';
    };
    text(record->text_a, 24, 16);
    text(record->text_b, 40, 16);
    text(record->text_c, 64, 8);
    text(record->text_d, 72, 16);
    auto s16 = [&](int offset) { return static_cast<std::int16_t>(reply[offset] | (reply[offset + 1] << 8)); };
    // The reply counts in units of 16, so a stored 100 becomes 1600.
    record->size1 = s16(156) * 16;
    record->size2 = s16(154) * 16;
    // With 100 at offset 156, 4 at 153 and 60 at 154 the result is 16 * 36 = 576. Byte 153 is
    // signed, so 0xFF counts as -1 and raises the result.
    record->size3 = 16 * (s16(156) - static_cast<std::int8_t>(reply[153]) - s16(154));
    return r;
}

int setqmenv(const char* name, const char* value)
{
    std::string line = std::string("setenv ") + (name ? name : "") + "=" + (value ? value : "");
    int len = 0;
    return legacy_command(line.c_str(), nullptr, &len, 0);
}

int getqmenv(const char* name, char* buffer, int capacity)
{
    // Without an equals sign the same command asks for the value instead of setting it.
    std::string line = std::string("setenv ") + (name ? name : "");
    int len = 0;
    // A null buffer would make legacy_command stop after the acknowledgement. The scratch byte
    // with capacity 0 keeps it on the receiving path, where the reply is read and dropped.
    char scratch[1];
    return legacy_command(line.c_str(), buffer ? static_cast<void*>(buffer) : scratch, &len, buffer ? capacity : 0);
}

} // namespace qm
