/*
 * Sends files to a terminal and fetches files from it, over a serial port or USB. Each transfer
 * first hands over to the legacy commands when the terminal speaks the other protocol; otherwise
 * it prepares the local file and buffers, opens the link, sends a command letter and the name,
 * agrees on the size and moves the data in blocks. The steps run inside a lambda that returns at
 * the first failure, so one cleanup after it serves success and failure alike. That cleanup must
 * end the progress before closeport, which refuses to close while a transfer is running. Serial
 * transfers run at kTransferBaud and bring the terminal back to kCommandBaud afterwards.
 */
#include "handheld/core/esc_transfer.h"

#include "handheld/core/esc_link.h"
#include "handheld/core/legacy_commands.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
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
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace qm {

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t STX = 0x02;

// The sum is kept modulo 256, so FF and 02 give 01. Passing an earlier result as start continues
// it over a second range, as if both ranges were one.
std::uint8_t sum8(const std::uint8_t* p, std::size_t n, std::uint8_t start = 0)
{
    unsigned s = start;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return std::uint8_t(s);
}

bool legacy_terminal() { return protocol_state().protocol_mode != kEscProtocol; }

// Legacy code 0 is success, but 1 is success in this library, so a legacy 1 has to become 999 or a
// failure would read as success.
int map_legacy(int code) { return code == 0 ? kOk : code == 1 ? 999 : code; }

std::string lower(std::string s)
{
    // The cast is needed because tolower is undefined for negative values, which a char above 0x7F
    // can have.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string caption(const char* format, const char* text)
{
    char buf[512];
    // A null text prints as an empty string, and a long path is cut to 511 characters plus the
    // terminator.
    std::snprintf(buf, sizeof buf, format, text ? text : "");
    return buf;
}

// A name field of the given width: zero-padded, cut to the width.
std::vector<std::uint8_t> name_field(const std::string& name, int width)
{
    std::vector<std::uint8_t> f(width, 0);
    std::memcpy(f.data(), name.data(), std::min<std::size_t>(name.size(), width));
    return f;
}

struct File {
    std::FILE* f = nullptr;
    ~File() { close(); }
    // May be called more than once: the pointer is cleared, so the destructor does nothing after
    // an explicit close.
    void close()
    {
        if (f) std::fclose(f);
        f = nullptr;
    }
};

// Leaves the position at the start of the file, and returns -1 when the size can't be found.
long long file_size(std::FILE* f)
{
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    long long n = ftello(f);
    fseeko(f, 0, SEEK_SET);
    return n;
}

// Whole-number percentages, each reported once and only when grown.
struct Percent {
    ThreadLinkState& rec;
    int last = 0;
    void report(unsigned long long done, unsigned long long total)
    {
        if (total == 0) return;
        // The product is formed in 64 bits, since 100 times a size of 4 GB would not fit in 32.
        // For example, 1000 of 3000 bytes gives 33, and further calls stay silent until 34 is
        // reached.
        int pct = int(done * 100 / total);
        if (pct > last) {
            last = pct;
            progress_update(rec, pct);
        }
    }
};

// The ".dwn" image rule for downloads: what to skip, or -1 when the file is shorter than
// the part to be skipped (it cannot be such an image).
long long dwn_skip(const std::string& extension, long long size)
{
    if (extension != ".dwn") return 0;
    const long long skip = size >= kDwnSkipLarge ? kDwnSkipLarge : kDwnSkipSmall;
    return size < skip ? -1 : skip;
}

// Opens a file to download and places it at its first byte to send (past the ".dwn" image
// part); size becomes the number of bytes to send. Returns the result code.
int open_download_source(File& file, const char* path, const std::string& extension, long long& size)
{
    file.f = std::fopen(path, "rb");
    if (!file.f)
        return kFileError;
    size = file_size(file.f);
    const long long skip = dwn_skip(extension, size);
    // The size travels as four bytes, so what is left after the skip must fit in 32 bits. The
    // negative values are the failure marks of file_size and dwn_skip.
    if (size < 0 || skip < 0 || size - skip > 0xFFFFFFFFLL)
        return kFileFormatError;
    size -= skip;
    if (fseeko(file.f, skip, SEEK_SET) != 0)
        return kFileError;
    return kOk;
}

// Serial exchange helpers on the thread record.
struct Serial {
    ThreadLinkState& rec;
    int write(const void* p, int n)
    {
        int done = 0;
        return com_write(rec, p, n, &done);
    }
    int write_byte(std::uint8_t b) { return write(&b, 1); }
    int read(void* p, int n)
    {
        int got = 0;
        return com_read(rec, p, n, &got);
    }
    // Reads one byte that must be `want`: 1, 202, or the read's code.
    int expect(std::uint8_t want)
    {
        std::uint8_t b = 0;
        int r = read(&b, 1);
        if (r != kOk) return r;
        return b == want ? kOk : kTransmitError;
    }
    // The 2-byte acknowledgement 0x02 "O". The name's acknowledgement is read up to 3 times
    // until one read succeeds; a block's acknowledgement is read once.
    int expect_ok_reply(int tries = 1)
    {
        std::uint8_t reply[2] = {0, 0};
        // Starting from a code other than kOk lets the loop make its first read. Only failed reads
        // are repeated; two bytes that arrive with the wrong content end the exchange with
        // kTransmitError.
        int r = kTimeOut;
        for (int i = 0; i < tries && r != kOk; ++i) r = read(reply, 2);
        if (r != kOk) return r;
        return reply[0] == STX && reply[1] == 'O' ? kOk : kTransmitError;
    }
    // 8 "#", then the 18-byte name and its sum, then the acknowledgement.
    int send_name(const std::string& name)
    {
        static const std::uint8_t hashes[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        int r = write(hashes, 8);
        if (r != kOk) return r;
        std::vector<std::uint8_t> f = name_field(name, kSerialNameField);
        // The sum covers the whole padded field, zeros included, so the name always goes out as
        // the field plus one byte.
        f.push_back(sum8(f.data(), f.size()));
        r = write(f.data(), int(f.size()));
        if (r != kOk) return r;
        return expect_ok_reply(3);
    }
    // Switches the terminal to the transfer rate and opens the port at it.
    int open_fast(int port)
    {
        int r = set_device_baud(port, kTransferBaud);
        if (r != kOk) return r;
        return com_open(port, kParityEven, kCommandBaud);  // 38400 asks for the thread's current baud
    }
    // ESC + command letter, then "!".
    int command(char letter)
    {
        const std::uint8_t cmd[2] = {ESC, std::uint8_t(letter)};
        int r = write(cmd, 2);
        if (r != kOk) return r;
        // The terminal must answer "!" before any parameters follow.
        return expect('!');
    }
};

// USB counterpart of Serial. A read here can succeed and still deliver fewer bytes than asked for,
// so callers must look at the count as well as the code.
struct Usb {
    ThreadLinkState& rec;
    int write(const void* p, int n)
    {
        int done = 0;
        return usb_write(rec, p, n, &done);
    }
    int read(void* p, int n, int* got)
    {
        return usb_read(rec, p, n, got);
    }
    int expect(std::uint8_t want)
    {
        std::uint8_t b = 0;
        int got = 0;
        int r = read(&b, 1, &got);
        if (r != kOk) return r;
        return got == 1 && b == want ? kOk : kTransmitError;
    }
};

int download_com_impl(int port, const char* path, const std::string& device_name, const std::string& extension)
{
    ThreadLinkState& rec = link_state();
    Serial io{rec};
    File file;
    std::unique_ptr<std::uint8_t[]> buffer;
    int result = kOk;

    // All failures leave through a return here, with their code in result, and go on to the common
    // cleanup below.
    [&] {
        long long size = 0;
        // The file and the buffer are checked before the link is touched, so a bad path never
        // starts an exchange with the terminal.
        if ((result = open_download_source(file, path, extension, size)) != kOk) return;
        // One byte more than a block leaves room for the sum that follows the data.
        if ((result = allocate_block(buffer, kSerialBlock + 1)) != kOk) return;
        if ((result = io.open_fast(port)) != kOk) return;
        if ((result = io.command('S')) != kOk) return;
        link_pause();
        if ((result = io.send_name(device_name)) != kOk) return;

        const std::uint32_t size32 = std::uint32_t(size);
        // High byte first, each byte echoed before the next is sent: 70000 is 0x00011170, so 00 01
        // 11 70.
        for (int shift = 24; shift >= 0; shift -= 8) {
            const std::uint8_t b = std::uint8_t(size32 >> shift);
            if ((result = io.write_byte(b)) != kOk) return;
            if ((result = io.expect(b)) != kOk) return;
        }

        progress_begin(rec, caption("Downloading File: %s", path).c_str());
        Percent pct{rec};
        unsigned long long sent = 0;
        int failures = 0;
        for (;;) {
            const std::size_t n = std::fread(buffer.get(), 1, kSerialBlock, file.f);
            if (n == 0) break;
            // The sum sits directly behind the data, also in a short last block, so n + 1 bytes
            // are written.
            buffer[n] = sum8(buffer.get(), n);
            if ((result = io.write(buffer.get(), int(n + 1))) != kOk) return;
            std::uint8_t reply[2] = {0, 0};
            if ((result = io.read(reply, 2)) != kOk) return;
            // The first reply byte must be 0x02; anything else ends the transfer at once. The
            // second byte decides between going on and sending the block again.
            if (reply[0] != STX) {
                result = kTransmitError;
                return;
            }
            if (reply[1] == 'O') {
                sent += n;
                pct.report(sent, size32);
                failures = 0;
            } else {
                // Counts refusals in a row, as an accepted block resets it. A block is sent up to
                // four times: three refusals lead to a repeat, the fourth to kRetryError.
                if (++failures > 3) {
                    result = kRetryError;
                    return;
                }
                // Steps back by the bytes just read, so the next fread delivers the same block.
                // The seek also clears the end-of-file state that a short last block leaves
                // behind.
                fseeko(file.f, -static_cast<off_t>(n), SEEK_CUR);
            }
        }
        result = io.expect('!');
    }();

    // Has to come before closeport, which would return kInUse and leave the handles open while the
    // transfer still counts as running.
    progress_end(rec);
    buffer.reset();
    closeport();
    // Runs after the close because it opens the port itself, at the rate still in force, to tell
    // the terminal to return to the command rate. Its code is dropped so that the caller gets the
    // transfer's own result.
    set_device_baud(port, kCommandBaud);
    file.close();
    return result;
}

int download_usb_impl(const char* path, const std::string& device_name, const std::string& extension)
{
    ThreadLinkState& rec = link_state();
    Usb io{rec};
    File file;
    std::unique_ptr<std::uint8_t[]> buffer;
    int result = kOk;

    [&] {
        long long size = 0;
        if ((result = open_download_source(file, path, extension, size)) != kOk) return;
        if ((result = allocate_block(buffer, kUsbBlock)) != kOk) return;
        if ((result = usb_open()) != kOk) return;
        const std::uint8_t cmd = 'S';
        if ((result = io.write(&cmd, 1)) != kOk) return;
        if ((result = io.expect('!')) != kOk) return;

        std::vector<std::uint8_t> header = name_field(device_name, kUsbNameField);
        const std::uint32_t size32 = std::uint32_t(size);
        // Over USB the size follows the name field low byte first, unlike the serial order: 70000
        // goes as 70 11 01 00.
        for (int i = 0; i < 4; ++i) header.push_back(std::uint8_t(size32 >> (8 * i)));
        if ((result = io.write(header.data(), int(header.size()))) != kOk) return;
        {
            std::uint8_t b = 0;
            int got = 0;
            int r = kTimeOut;
            // Only a failed read is tried again, up to three reads in all; a read that succeeds
            // with the wrong answer is not.
            for (int i = 0; i < 3 && r != kOk; ++i) r = io.read(&b, 1, &got);
            if (r != kOk) {
                result = r;
                return;
            }
            if (got != 1 || b != '!') {
                result = kTransmitError;
                return;
            }
        }

        progress_begin(rec, caption("Downloading File: %s", path).c_str());
        Percent pct{rec};
        unsigned long long sent = 0;
        for (;;) {
            const std::size_t n = std::fread(buffer.get(), 1, kUsbBlock, file.f);
            if (n == 0) {
                // This "!" closes the whole file and comes in addition to the one that answered
                // the last block. An empty file gets only this one.
                result = io.expect('!');
                return;
            }
            if ((result = io.write(buffer.get(), int(n))) != kOk) return;
            sent += n;
            // Once the last byte is out, an empty write follows before the answer is awaited. The
            // length is 0, so the buffer's content doesn't matter.
            if (sent == size32 && (result = io.write(buffer.get(), 0)) != kOk) return;
            if ((result = io.expect('!')) != kOk) return;
            pct.report(sent, size32);
        }
    }();

    progress_end(rec);
    buffer.reset();
    closeport();
    file.close();
    return result;
}

}  // namespace

int download_com(int port, const char* path)
{
    if (legacy_terminal()) return map_legacy(legacy_put_file(path, nullptr));
    SplitPath sp = split_path(path ? path : "");
    return download_com_impl(port, path ? path : "", sp.name, sp.extension);
}

// With a legacy terminal any failure becomes 0 here, whereas download_com passes on the mapped
// legacy code.
int download_com_named(int port, const char* path, const char* device_name)
{
    if (legacy_terminal()) return legacy_put_file(path, device_name) == 0 ? kOk : 0;
    SplitPath sp = split_path(device_name ? device_name : "");
    // The name is sent in lower case. The extension that selects the ".dwn" skip is taken from the
    // device name, not from the local path.
    return download_com_impl(port, path ? path : "", lower(sp.name), sp.extension);
}

int download_usb(const char* path)
{
    if (legacy_terminal()) return map_legacy(legacy_put_file(path, nullptr));
    SplitPath sp = split_path(path ? path : "");
    return download_usb_impl(path ? path : "", sp.name, sp.extension);
}

int download_usb_named(const char* path, const char* device_name)
{
    if (legacy_terminal()) return legacy_put_file(path, device_name) == 0 ? kOk : 0;
    SplitPath sp = split_path(device_name ? device_name : "");
    // As in the serial variant, the device name supplies both the lower-case name and the
    // extension that decides the skip.
    return download_usb_impl(path ? path : "", lower(sp.name), sp.extension);
}

namespace {

// Creates the local file of an upload (beside its target, put in place when complete); a ".dwn"
// image lands from offset 0x100000 on.
bool create_local(IncomingFile& file, const char* local_path, const std::string& extension)
{
    if (!local_path || !file.create(local_path)) return false;
    // The seek writes nothing by itself; it only sets where the first received byte will be
    // stored.
    if (extension == ".dwn" && fseeko(file.file(), kDwnSkipSmall, SEEK_SET) != 0) return false;
    return true;
}

}  // namespace

// Receives a file byte by byte: bytes are echoed as they arrive, and each block is closed by
// sending its sum and waiting for the acknowledgement. Data goes to the local file a block at a
// time.
int upload_com(int port, const char* device_name, const char* local_path)
{
    if (legacy_terminal()) return map_legacy(legacy_get_file(device_name, local_path));
    ThreadLinkState& rec = link_state();
    Serial io{rec};
    IncomingFile file;
    std::unique_ptr<std::uint8_t[]> block;
    int result = kOk;
    const SplitPath sp = split_path(device_name ? device_name : "");

    [&] {
        if (!create_local(file, local_path, sp.extension)) {
            result = kFileError;
            return;
        }
        if ((result = allocate_block(block, kSerialBlock + 1)) != kOk) return;
        if ((result = io.open_fast(port)) != kOk) return;
        if ((result = io.command('T')) != kOk) return;
        link_pause();
        if ((result = io.send_name(sp.name)) != kOk) return;

        std::uint8_t sz[4];
        if ((result = io.read(sz, 4)) != kOk) return;
        // High byte first. The casts keep the shifts unsigned, as a first byte of 0x80 or more
        // shifted by 24 would overflow an int.
        const std::uint32_t size = (std::uint32_t(sz[0]) << 24) | (std::uint32_t(sz[1]) << 16) |
                                   (std::uint32_t(sz[2]) << 8) | sz[3];

        progress_begin(rec, caption("Uploading File: %s", device_name).c_str());
        Percent pct{rec};
        std::uint32_t received = 0;
        int held = 0;
        std::uint8_t sum = 0;
        while (received < size) {
            std::uint8_t b = 0;
            if ((result = io.read(&b, 1)) != kOk) return;
            block[held++] = b;
            sum = std::uint8_t(sum + b);
            ++received;
            // The very last byte of the file is not echoed; the sum sent below is the only answer
            // to it. The last byte of an earlier full block gets both its echo and the sum.
            if (received != size && (result = io.write_byte(b)) != kOk) return;
            // A block ends when it is full or when the file is complete, so a short last block is
            // summed and stored too. With size 0 the loop is skipped and only the final "!" is
            // awaited.
            if (held == kSerialBlock || received == size) {
                if ((result = io.write_byte(sum)) != kOk) return;
                if (std::fwrite(block.get(), 1, held, file.file()) != std::size_t(held)) {
                    result = kFileError;
                    return;
                }
                // Both restart for the next block, because the sum covers one block and not the
                // file so far.
                held = 0;
                sum = 0;
                if ((result = io.expect_ok_reply()) != kOk) return;
                pct.report(received, size);
            }
        }
        result = io.expect('!');
    }();

    progress_end(rec);
    block.reset();
    closeport();
    set_device_baud(port, kCommandBaud);
    // finish is called on failure too, with a flag that tells it the outcome. A problem in finish
    // replaces the result only if the exchange itself went well, so an earlier link error is kept.
    if (!file.finish(result == kOk) && result == kOk) result = kFileError;
    return result;
}

int upload_com_packed(int port, const char* device_name, const char* local_path, int word1, int word2,
                      int block_size, int packing)
{
    if (legacy_terminal()) return map_legacy(legacy_get_file(device_name, local_path));
    // The block size is a divisor below; a non-positive one is refused before the link opens.
    if (block_size <= 0) return kInvalidData;
    // Must come before the unpack buffer is sized and the request is built, so that both use the
    // same limit.
    block_size = std::min(block_size, kSerialBlock);

    ThreadLinkState& rec = link_state();
    Serial io{rec};
    IncomingFile file;
    int result = kOk;
    const SplitPath sp = split_path(device_name ? device_name : "");
    // Room for the largest block length the header can announce, so no reply overruns it.
    std::vector<std::uint8_t> data(0x10000);
    std::vector<std::uint8_t> unpacked(block_size);

    [&] {
        if (!create_local(file, local_path, sp.extension)) {
            result = kFileError;
            return;
        }
        // Layout: 18 name bytes, word1 and word2 low byte first, the block size high byte first,
        // the packing flag, a constant 1, and the sum of those 30 bytes. A word1 of 258 goes as 02
        // 01 00 00.
        std::uint8_t request[31] = {};
        std::vector<std::uint8_t> name = name_field(sp.name, kSerialNameField);
        std::memcpy(request, name.data(), name.size());
        for (int i = 0; i < 4; ++i) {
            request[18 + i] = std::uint8_t(std::uint32_t(word1) >> (8 * i));
            request[22 + i] = std::uint8_t(std::uint32_t(word2) >> (8 * i));
        }
        request[26] = std::uint8_t(block_size >> 8);
        request[27] = std::uint8_t(block_size);
        request[28] = std::uint8_t(packing);
        request[29] = 1;
        request[30] = sum8(request, 30);

        if ((result = io.open_fast(port)) != kOk) return;
        if ((result = io.command('j')) != kOk) return;
        link_pause();
        if ((result = io.write(request, 31)) != kOk) return;
        std::uint8_t sz[4];
        if ((result = io.read(sz, 4)) != kOk) return;
        const std::uint32_t size = (std::uint32_t(sz[0]) << 24) | (std::uint32_t(sz[1]) << 16) |
                                   (std::uint32_t(sz[2]) << 8) | sz[3];
        std::uint8_t check[2];
        if ((result = io.read(check, 2)) != kOk) return;
        // The first check byte must be zero for the request to count as accepted; the second must
        // repeat the sum sent in the request.
        if (check[0] != 0x00) {
            result = kInvalidData;
            return;
        }
        if (check[1] != request[30]) {
            const std::uint8_t nak[2] = {STX, request[30]};
            io.write(nak, 2);
            result = kTransmitError;
            return;
        }
        const std::uint8_t ack[2] = {0x00, request[30]};
        if ((result = io.write(ack, 2)) != kOk) return;

        progress_begin(rec, caption("Uploading file: %s", device_name).c_str());
        Percent pct{rec};
        // Rounds up, so 1000 bytes in blocks of 300 make 4 blocks. The addition is done in 64
        // bits, as a size close to 4 GB would wrap in 32.
        const std::uint32_t blocks = std::uint32_t((std::uint64_t(size) + block_size - 1) / block_size);
        unsigned long long stored = 0;
        for (std::uint32_t i = 0; i < blocks; ++i) {
            std::uint8_t head[4];
            if ((result = io.read(head, 4)) != kOk) return;
            // The last two header bytes give the length, high byte first: 01 02 means 258. The
            // maximum of 65535 fits the 65536-byte buffer.
            const int length = (head[2] << 8) | head[3];
            if (length > 0 && (result = io.read(data.data(), length)) != kOk) return;
            std::uint8_t theirs = 0;
            if ((result = io.read(&theirs, 1)) != kOk) return;
            // One sum runs over the four header bytes and then the data, by feeding the header's
            // sum in as the start value.
            const std::uint8_t ours = sum8(data.data(), length, sum8(head, 4));
            const std::uint8_t answer[2] = {std::uint8_t(ours == theirs ? 0x00 : STX), ours};
            if ((result = io.write(answer, 2)) != kOk) return;
            const std::uint8_t* out = data.data();
            int out_len = length;
            if (packing) {
                // The unpacked data of one block may not exceed the block size; a block that would
                // is refused as kInvalidData before it overruns the buffer.
                if (unpack_runs(length, data.data(), &out_len, unpacked.data(), block_size) < 0) {
                    result = kInvalidData;
                    return;
                }
                out = unpacked.data();
            }
            if (std::fwrite(out, 1, out_len, file.file()) != std::size_t(out_len)) {
                result = kFileError;
                return;
            }
            // Counts bytes after unpacking, since the announced size is compared with what is
            // stored and not with what crossed the line.
            stored += out_len;
            pct.report(stored, size);
        }
        result = io.expect('!');
    }();

    progress_end(rec);
    closeport();
    set_device_baud(port, kCommandBaud);
    if (!file.finish(result == kOk, repair_dbf_tail) && result == kOk) result = kFileError;
    return result;
}

// Receives over USB without echoes or sums: after the name and size, transfers are stored as they
// come until the announced number of bytes is in. The arguments for words, block size and packing
// have no place in this exchange.
int upload_usb(const char* device_name, const char* local_path)
{
    if (legacy_terminal()) return map_legacy(legacy_get_file(device_name, local_path));
    log_result(std::string("uptofile-usb:") + (local_path ? local_path : ""), kOk);
    ThreadLinkState& rec = link_state();
    Usb io{rec};
    IncomingFile file;
    std::unique_ptr<std::uint8_t[]> buffer;
    int result = kOk;
    const SplitPath sp = split_path(device_name ? device_name : "");

    [&] {
        if ((result = allocate_block(buffer, kUsbBlock)) != kOk) return;
        if (!create_local(file, local_path, sp.extension)) {
            result = kFileError;
            return;
        }
        if ((result = usb_open()) != kOk) return;
        const std::uint8_t cmd = 'j';
        if ((result = io.write(&cmd, 1)) != kOk) return;
        if ((result = io.expect('!')) != kOk) return;
        std::vector<std::uint8_t> name = name_field(sp.name, kUsbNameField);
        if ((result = io.write(name.data(), int(name.size()))) != kOk) return;
        {
            std::uint8_t b = 0;
            int got = 0;
            if ((result = io.read(&b, 1, &got)) != kOk) return;
            if (got != 1 || b != '!') {
                result = kInvalidData;
                return;
            }
        }
        std::uint8_t sz[4] = {};
        int got = 0;
        if ((result = io.read(sz, 4, &got)) != kOk) return;
        if (got != 4) {
            result = kTransmitError;
            return;
        }
        // Low byte first here, the reverse of the serial uploads: 70 11 01 00 is 70000.
        const std::uint32_t size = sz[0] | (std::uint32_t(sz[1]) << 8) | (std::uint32_t(sz[2]) << 16) |
                                   (std::uint32_t(sz[3]) << 24);

        progress_begin(rec, caption("Uploading file: %s", device_name).c_str());
        Percent pct{rec};
        std::uint32_t received = 0;
        while (received < size) {
            // Never asks for more than is still due, so received can't pass size and the loop ends
            // exactly on it.
            const int want = int(std::min<std::uint32_t>(kUsbBlock, size - received));
            int n = 0;
            if ((result = io.read(buffer.get(), want, &n)) != kOk) return;
            n = std::min(n, want);
            if (n > 0 && std::fwrite(buffer.get(), 1, n, file.file()) != std::size_t(n)) {
                result = kFileError;
                return;
            }
            received += n;
            pct.report(received, size);
        }
        const std::uint8_t bang = '!';
        // The host speaks first at the end: it sends "!" and then waits for the terminal's own.
        if ((result = io.write(&bang, 1)) != kOk) return;
        result = io.expect('!');
    }();

    progress_end(rec);
    buffer.reset();
    closeport();
    if (!file.finish(result == kOk, repair_dbf_tail) && result == kOk) result = kFileError;
    return result;
}

// Cuts a dBASE table after its end-of-file mark 0x1A and, if the mark is not where the header
// implies, corrects the record count. Files with another first byte, or too short for the header,
// stay as they are. The File object closes the stream on every return.
void repair_dbf_tail(const char* path)
{
    File file;
    file.f = std::fopen(path, "r+b");
    if (!file.f) return;
    unsigned char head[12];
    if (std::fread(head, 1, 12, file.f) != 12) return;
    if (head[0] != 0x03 && head[0] != 0x30) return;
    const std::uint64_t record_length = head[10] | (head[11] << 8);
    const std::uint64_t header_length = head[8] | (head[9] << 8);
    const std::uint64_t count = head[4] | (std::uint64_t(head[5]) << 8) | (std::uint64_t(head[6]) << 16) |
                                (std::uint64_t(head[7]) << 24);
    // A zero record length would divide by zero below; such a header is left alone.
    if (record_length == 0) return;
    // Where the mark should be: 100 records of 50 bytes after a 321-byte header put it at offset
    // 5321, and the file is then cut to 5322 bytes.
    const std::uint64_t end = record_length * count + header_length;

    if (fseeko(file.f, off_t(end), SEEK_SET) != 0) return;
    const int at_end = std::fgetc(file.f);
    if (at_end == EOF) return;  // shorter than the header implies: leave it
    const int fd = fileno(file.f);
    if (at_end == 0x1A) {
        // The cut goes through the descriptor, past the stream's buffer, so the stream is flushed
        // first.
        std::fflush(file.f);
        if (ftruncate(fd, off_t(end + 1)) != 0) return;
        return;
    }

    // Search backwards for the end-of-file mark that closes at least one whole record.
    std::vector<unsigned char> chunk(65536);
    std::uint64_t top = end;  // bytes below `top` are still to search
    while (top > 0) {
        // Reads backwards in chunks of up to 65536 bytes. The mark is a single byte, so chunks
        // need no overlap.
        const std::uint64_t n = std::min<std::uint64_t>(chunk.size(), top);
        const std::uint64_t base = top - n;
        if (fseeko(file.f, off_t(base), SEEK_SET) != 0 || std::fread(chunk.data(), 1, n, file.f) != n) return;
        for (std::uint64_t i = n; i-- > 0;) {
            if (chunk[i] != 0x1A) continue;
            const std::uint64_t p = base + i;
            // Checked before the subtraction below, which is unsigned and would wrap for an offset
            // inside the header.
            if (p < header_length) continue;
            // With the 321-byte header and 50-byte records, a mark at 4571 gives 85 records and a
            // file of 4572 bytes; one at 350 gives 0 and the search goes on.
            const std::uint64_t records = (p - header_length) / record_length;
            if (records < 1) continue;
            std::fflush(file.f);
            if (ftruncate(fd, off_t(p + 1)) != 0) return;
            head[4] = std::uint8_t(records);
            head[5] = std::uint8_t(records >> 8);
            head[6] = std::uint8_t(records >> 16);
            head[7] = std::uint8_t(records >> 24);
            // Writes back the same 12 bytes with only the count changed, low byte first.
            if (fseeko(file.f, 0, SEEK_SET) == 0) std::fwrite(head, 1, 12, file.f);
            return;
        }
        top = base;
    }
}

// Expands run-length data. A byte from 0x80 up announces that many literal bytes, less 0x80; a
// lower byte is the repeat count for the byte after it. In both forms a count of 0 means 128. So
// 03 41 82 42 43 becomes 41 41 41 42 43. Returns the length, or -1 when the output would exceed
// capacity.
int unpack_runs(int packed_len, const std::uint8_t* packed, int* out_len, std::uint8_t* out, int capacity)
{
    int produced = 0;
    int i = 0;
    while (i < packed_len) {
        const std::uint8_t c = packed[i++];
        if (c >= 0x80) {
            int count = c - 0x80;
            if (count == 0) count = 128;
            // A literal run that claims more than the input holds is shortened to what is there,
            // so nothing is read past the end.
            count = std::min(count, packed_len - i);
            // Tested before copying, so out is never overrun; out_len then tells how much was
            // completed before the run that didn't fit.
            if (produced + count > capacity) {
                if (out_len) *out_len = produced;
                return -1;
            }
            std::memcpy(out + produced, packed + i, count);
            produced += count;
            i += count;
        } else {
            // A repeat count at the very end has no byte to repeat and is ignored.
            if (i >= packed_len) break;
            int count = c == 0 ? 128 : c;
            if (produced + count > capacity) {
                if (out_len) *out_len = produced;
                return -1;
            }
            std::memset(out + produced, packed[i++], count);
            produced += count;
        }
    }
    if (out_len) *out_len = produced;
    return produced;
}

int uploadtofile(int port, const char* device_name, const char* local_path, int word1, int word2,
                 int block_size, int packing, int spare)
{
    (void)spare;
    // The port argument is not consulted; the terminal found here decides between USB and serial.
    const int found = detect_port();
    if (found == kNoTerminal) return kNoTerminal;
    if (found == kUsbPort) return upload_usb(device_name, local_path);
    char version[50] = {};
    // Versions that start with "Q6R82" get the byte-by-byte upload, which takes no words, block
    // size or packing. If the version can't be read, the packed upload is used.
    if (get_ver(found, version, sizeof version) == kOk && std::strncmp(version, "Q6R82", 5) == 0)
        return upload_com(found, device_name, local_path);
    return upload_com_packed(found, device_name, local_path, word1, word2, block_size, packing);
}

int uptofile(int port, const char* device_name, const char* local_path)
{
    // Plain defaults: both words 0, the largest block size and no packing.
    return uploadtofile(port, device_name, local_path, 0, 0, kSerialBlock, 0, 1);
}

int upfile(int port, const char* local_path)
{
    // The name asked of the terminal is the name part of the local path, so the file keeps its
    // name on both sides.
    const std::string name = split_path(local_path ? local_path : "").name;
    const int result = uptofile(port, name.c_str(), local_path);
    log_result("upfile", result);
    return result;
}

int upload(int port, const char* local_path, int word1, int word2, int block_size, int packing, int spare)
{
    const std::string name = split_path(local_path ? local_path : "").name;
    const int result = uploadtofile(port, name.c_str(), local_path, word1, word2, block_size, packing, spare);
    log_result("upload", result);
    return result;
}

}  // namespace qm
