// Memory transfers of the simulated ESC terminal: upload "]" (each byte echoed) and "^"
// (whole blocks), download "X" (each byte echoed) and "_" (whole blocks) on the serial
// line; "]" and "X" on USB.
//
// Faults (SimFaults::counters):
//   "mem.bad_sum": that many upload blocks (the next ones sent) carry a wrong sum.
//   "mem.resend": that many download blocks are answered 0x02 "P".
//   "mem.bad_reply": a download block is answered 0x02 "Q".
#include "handheld/sim/command_tables.h"

#include <algorithm>

namespace qmsim {

namespace {

constexpr std::uint8_t STX = 0x02;

// Takes one from a counter; true when it was above 0.
bool take(SimTerminal& t, const char* name)
{
    std::lock_guard lock(t.mutex());
    auto it = t.faults.counters.find(name);
    // A counter at 0 is left alone and so does not go negative. With "mem.resend" = 2, two calls
    // return true and later ones false.
    if (it == t.faults.counters.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

std::vector<std::uint8_t> read_memory(SimTerminal& t, std::uint32_t start, std::uint32_t n)
{
    std::lock_guard lock(t.mutex());
    // Addresses beyond the end of the memory read as zero, so the PC gets the size it asked for.
    std::vector<std::uint8_t> out(n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        if (std::size_t(start) + i < t.memory.size())
            out[i] = t.memory[start + i];
    return out;
}

void write_memory(SimTerminal& t, std::uint32_t start, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(t.mutex());
    // The memory grows to fit the block, with zeros in any gap before start; it is not shrunk
    // here.
    if (t.memory.size() < std::size_t(start) + bytes.size())
        t.memory.resize(std::size_t(start) + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), t.memory.begin() + start);
}

std::uint32_t echo_word(SerialLine& line)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = line.get();
        // High byte first: 00 00 08 00 gives 2048. Each byte is echoed before the next is read.
        v = (v << 8) | b;
        line.put(b);
    }
    return v;
}

void serial_upload(SerialLine& line, bool byte_echo, std::size_t block_size)
{
    auto& t = line.terminal();
    line.put(std::string(8, '#'));
    const std::uint32_t start = echo_word(line);
    const std::uint32_t size = echo_word(line);
    // A single copy serves the whole upload, so a repeated block has the same content even if the
    // memory changes meanwhile.
    auto data = read_memory(t, start, size);
    std::uint32_t at = 0;
    int failures = 0;
    while (at < size) {
        // The last block may be short: 5000 bytes in blocks of 2048 go as 2048, 2048 and 904.
        const std::size_t n = std::min<std::size_t>(block_size, size - at);
        std::vector<std::uint8_t> block(data.begin() + at, data.begin() + at + n);
        if (byte_echo) {
            for (auto b : block) {
                line.put(b);
                // A wrong echo ends the upload at once, without a sum or the closing "!".
                if (line.get() != b)
                    return;
            }
        } else {
            line.put(block);
        }
        std::uint8_t s = sum8(block);
        // One count is used up for each block sent, repeats included. With "mem.bad_sum" = 2 the
        // first block fails twice and passes at the third attempt, provided the PC answers "P"
        // each time.
        const bool bad = take(t, "mem.bad_sum");
        if (bad)
            s = std::uint8_t(s + 1);
        line.put(s);
        if (bad && ++failures > 3)
            return;   // the PC gives up at the fourth, as the terminal does
        auto reply = line.get(2, 5000);
        if (reply[0] != STX)
            return;
        // "O" moves on to the next block. "P" leaves the position as it is, so the same block and
        // a fresh sum are sent again.
        if (reply[1] == 'O')
            at += std::uint32_t(n);
        else if (reply[1] != 'P')
            return;
    }
    line.put('!');
}

void serial_download(SerialLine& line, bool byte_echo, std::size_t block_size)
{
    auto& t = line.terminal();
    line.put('!');
    // These eight bytes are read and dropped; the address and the size follow them.
    line.get(8, 2000);
    const std::uint32_t start = echo_word(line);
    const std::uint32_t size = echo_word(line);
    std::uint32_t at = 0;
    int failures = 0;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(block_size, size - at);
        std::vector<std::uint8_t> block;
        if (byte_echo) {
            for (std::size_t i = 0; i < n; ++i) {
                block.push_back(line.get());
                line.put(block.back());
            }
        } else {
            block = line.get(int(n), 5000);
        }
        const std::uint8_t theirs = line.get();
        // Tested after the block and its sum were read, so no part of them is left on the line
        // when the command ends.
        if (take(t, "mem.bad_reply")) {
            line.put(std::vector<std::uint8_t>{STX, 'Q'});
            return;
        }
        // The sum is compared first, so a block that is really damaged does not use up a count of
        // "mem.resend".
        if (theirs != sum8(block) || take(t, "mem.resend")) {
            line.put(std::vector<std::uint8_t>{STX, 'P'});
            // The failures add up over the whole download. The fourth is still answered "P", and
            // then the command ends.
            if (++failures > 3)
                return;
            continue;
        }
        // Stored before the "O" goes out, so a PC that has seen the answer can rely on the block
        // being in memory.
        write_memory(t, start + at, block);
        at += std::uint32_t(n);
        line.put(std::vector<std::uint8_t>{STX, 'O'});
    }
    line.put('!');
}

const RegisterEscSerial mem_up(']', [](SerialLine& line) { serial_upload(line, true, 2048); });
const RegisterEscSerial ram_up('^', [](SerialLine& line) { serial_upload(line, false, 2048); });
const RegisterEscSerial mem_down('X', [](SerialLine& line) { serial_download(line, true, 2048); });
// The block size has to agree with the sender's, since a sum is expected after each block; this
// command alone uses 4096.
const RegisterEscSerial ram_down('_', [](SerialLine& line) { serial_download(line, false, 4096); });

// USB upload: the terminal sends its whole memory.
const RegisterEscUsb usb_up(']', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    std::vector<std::uint8_t> data;
    {
        std::lock_guard lock(t.mutex());
        // Copied so that the lock is not held during the transfers.
        data = t.memory;
    }
    usb.send("!");
    const auto size = static_cast<std::uint32_t>(data.size());
    usb.send(std::vector<std::uint8_t>{std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                                       std::uint8_t(size >> 24)});
    // 20000 bytes go as 8192, 8192 and 3616. An empty memory sends the size 0 and no block.
    for (std::size_t at = 0; at < data.size(); at += 8192)
        usb.send(std::vector<std::uint8_t>(data.begin() + at, data.begin() + std::min(data.size(), at + 8192)));
    if (usb.next() == std::vector<std::uint8_t>{'!'})
        usb.send("!");
});

// USB download: a zero-length packet comes before the last block.
const RegisterEscUsb usb_down('X', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    usb.send("!");
    auto head = usb.next();
    // The header is two 32-bit words, address and size, low byte first. Another length ends the
    // command without an answer.
    if (head.size() != 8)
        return;
    auto le = [&](int at) {
        return std::uint32_t(head[at]) | (std::uint32_t(head[at + 1]) << 8) | (std::uint32_t(head[at + 2]) << 16) |
               (std::uint32_t(head[at + 3]) << 24);
    };
    const std::uint32_t start = le(0), size = le(4);
    usb.send("!");
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        auto block = usb.next(5000);
        // After the empty transfer, the next block must bring the data to exactly the announced
        // size; otherwise the download ends and nothing has been written.
        if (block.empty()) {
            block = usb.next(5000);
            if (data.size() + block.size() != size)
                return;
        }
        data.insert(data.end(), block.begin(), block.end());
        usb.send("!");
    }
    // The data reaches the memory only when all of it has arrived. The "!" below comes on top of
    // the one that answered the last block.
    write_memory(t, start, data);
    usb.send("!");
});

} // namespace

} // namespace qmsim
