// Numbered-table commands of the simulated ESC terminal: password "I" (serial and USB),
// program "J", table download "B", upload "D" and delete "F" (serial).
//
// Faults (SimFaults::counters):
//   "B.refuse_name" / "B.refuse_block": that many name packets / blocks are answered 0x02 "N".
//   "D.bad_sum": that many upload blocks carry a wrong sum.
#include "handheld/sim/command_tables.h"

#include <algorithm>

namespace qmsim {

namespace {

constexpr std::uint8_t STX = 0x02;

// Uses up one count of a fault: a counter of 2 gives true twice, then false. It locks the
// terminal's mutex, which is not recursive, so callers must not hold it.
bool take(SimTerminal& t, const char* name)
{
    std::lock_guard lock(t.mutex());
    auto it = t.faults.counters.find(name);
    if (it == t.faults.counters.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

// Cuts a zero-padded field at its first zero; a field without one is kept whole.
std::string name_of(const std::vector<std::uint8_t>& field)
{
    std::string s(field.begin(), field.end());
    return s.substr(0, s.find('\0'));
}

const RegisterEscSerial password('I', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    auto packet = line.get(16, 2000);
    {
        // The lock covers only the assignment, never a wait on the line, so a test is not held up
        // by a slow exchange. All 16 bytes are kept, padding included.
        std::lock_guard lock(t.mutex());
        t.password.assign(packet.begin(), packet.end());
    }
    line.put('!');
});

const RegisterEscUsb usb_password('I', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    usb.send("!");
    // The password is whatever one transfer holds, with no fixed length.
    auto packet = usb.next();
    {
        std::lock_guard lock(t.mutex());
        t.password.assign(packet.begin(), packet.end());
    }
    usb.send("!");
});

// Program: 8 "#", four address bytes, then end - start bytes, each echoed.
const RegisterEscSerial program('J', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    line.get(8, 2000);
    std::vector<std::uint8_t> got;
    for (int i = 0; i < 4; ++i) {
        got.push_back(line.get());
        line.put(got.back());
    }
    // Addresses come high byte first and the end is exclusive: 01 00 01 10 gives 0x0110 - 0x0100 =
    // 16 bytes. An end at or below the start gives no data bytes, and only the addresses are
    // stored.
    const int count = ((got[2] << 8) | got[3]) - ((got[0] << 8) | got[1]);
    for (int i = 0; i < count; ++i) {
        got.push_back(line.get());
        line.put(got.back());
    }
    {
        std::lock_guard lock(t.mutex());
        t.program = got;
    }
    line.put('!');
});

const RegisterEscSerial table_download('B', [](SerialLine& line) {
    auto& t = line.terminal();
    const std::uint8_t digit = line.get();
    line.put(std::vector<std::uint8_t>{STX, digit});
    line.get(8, 2000);
    int failures = 0;
    // One refusal budget for the whole command, as the PC keeps it.
    auto answer = [&](const std::vector<std::uint8_t>& packet, const char* refusal) {
        std::vector<std::uint8_t> body(packet.begin(), packet.end() - 1);
        // take() runs only when the sum is right, so a damaged packet does not use up a requested
        // refusal.
        const bool ok = sum8(body) == packet.back() && !take(t, refusal);
        line.put(std::vector<std::uint8_t>{STX, std::uint8_t(ok ? 'O' : 'N')});
        // Accepted packets do not reset the count. The fifth failure still gets its "N", then the
        // command ends with nothing stored.
        if (!ok && ++failures >= 5)
            throw SimAbort();
        return ok;
    };
    std::vector<std::uint8_t> name;
    for (;;) {
        name = line.get(9, 2000);
        if (answer(name, "B.refuse_name"))
            break;
    }
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = line.get();
        // The size comes high byte first: 00 00 10 00 is 4096.
        size = (size << 8) | b;
        line.put(b);
    }
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        // A table of 5000 bytes comes as 2048, 2048 and 904, each with one sum byte after it. A
        // refused block leaves data unchanged, so the same length is expected again.
        const int n = int(std::min<std::size_t>(2048, size - data.size()));
        auto block = line.get(n + 1, 5000);
        if (answer(block, "B.refuse_block"))
            data.insert(data.end(), block.begin(), block.end() - 1);
    }
    const std::string file = name_of(std::vector<std::uint8_t>(name.begin(), name.begin() + 8));
    {
        // The file and its number change under one lock, so a reader holding the mutex never sees
        // one without the other. Digit '3' becomes number 3.
        std::lock_guard lock(t.mutex());
        t.files[file] = std::move(data);
        t.numbered[digit - '0'] = file;
    }
    line.put('!');
});

const RegisterEscSerial table_upload('D', [](SerialLine& line) {
    auto& t = line.terminal();
    const int number = line.get() - '0';
    std::vector<std::uint8_t> data;
    {
        // The data is copied out so the lock is free during the exchange. An unknown number goes
        // out as an empty table: size 0, no blocks, then "!".
        std::lock_guard lock(t.mutex());
        auto it = t.numbered.find(number);
        if (it != t.numbered.end())
            data = t.files[it->second];
    }
    line.put(std::string(8, '#'));
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        line.put(std::uint8_t(size >> shift));
        // Waits for one byte after each byte sent, which keeps the two sides in step; its value is
        // not compared.
        line.get();
    }
    int failures = 0;
    // The position moves only when a block is accepted, so any other reply sends the same block
    // again.
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(2048, data.size() - at);
        std::vector<std::uint8_t> block(data.begin() + long(at), data.begin() + long(at + n));
        for (auto b : block) {
            line.put(b);
            line.get();
        }
        std::uint8_t s = sum8(block);
        const bool bad = take(t, "D.bad_sum");
        // Adding 1 always gives a different byte, even when 255 wraps to 0.
        line.put(bad ? std::uint8_t(s + 1) : s);
        if (bad && ++failures >= 5)
            return;   // the PC gives up without a reply
        auto reply = line.get(2, 5000);
        if (reply[1] == 'O')
            at += n;
    }
    line.put('!');
});

const RegisterEscSerial table_delete('F', [](SerialLine& line) {
    auto& t = line.terminal();
    const int number = line.get() - '0';
    {
        std::lock_guard lock(t.mutex());
        auto it = t.numbered.find(number);
        if (it != t.numbered.end()) {
            // The file goes first, because erasing the number would invalidate the iterator that
            // holds its name. An unknown number changes nothing and is still answered "!".
            t.files.erase(it->second);
            t.numbered.erase(it);
        }
    }
    line.put('!');
});

} // namespace

} // namespace qmsim
