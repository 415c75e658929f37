// Device commands of the simulated ESC terminal: delete "Z", length 0x5C, list "f",
// deleted list "m", restore "n", machine information "k", clock set "h", flash erase 0x60,
// program start "b" and state "K", on the serial line and (where the terminal has them)
// on USB.
//
// Faults (SimFaults::counters):
//   "n.refuse": restore answers "A".
//   "n.steps": progress steps a restore reports (default 4).
//   "h.reply": the byte the serial clock set answers instead of 0x01.
#include "handheld/sim/command_tables.h"

#include <algorithm>

namespace qmsim {

namespace {

constexpr std::uint8_t STX = 0x02;

// Looks the counter up under the terminal's lock and releases it on return. An absent counter
// gives def, but one that is present and 0 gives 0: "n.steps" left out means 4 steps, "n.steps" =
// 0 means none.
int fault(SimTerminal& t, const char* name, int def = 0)
{
    std::lock_guard lock(t.mutex());
    auto it = t.faults.counters.find(name);
    return it == t.faults.counters.end() ? def : it->second;
}

std::string name_of(const std::vector<std::uint8_t>& field)
{
    std::string s(field.begin(), field.end());
    // The name ends at its first zero byte; without one, find gives npos and the whole field is
    // kept. An 18-byte field with "A.TXT" and 13 zeros becomes "A.TXT", which can then match a key
    // of t.files.
    return s.substr(0, s.find('\0'));
}

// Deletes a file, keeping it on the deleted list; false when there is none.
bool remove_file(SimTerminal& t, const std::string& name)
{
    std::lock_guard lock(t.mutex());
    auto it = t.files.find(name);
    if (it == t.files.end())
        return false;
    // Layout of an entry: name in bytes 0-19, padded with zeros, size in 20-23 with the high byte
    // first, 24-25 zero, time stamp in 26-31. A name of 20 characters or more fills its field and
    // has no closing zero.
    std::vector<std::uint8_t> entry(32, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), entry.begin());
    const auto size = static_cast<std::uint32_t>(it->second.size());
    for (int i = 0; i < 4; ++i)
        entry[20 + i] = std::uint8_t(size >> (24 - 8 * i));
    // 2009-03-03 09:05:07 as packed decimal.
    const std::uint8_t stamp[6] = {0x09, 0x03, 0x03, 0x09, 0x05, 0x07};
    std::copy_n(stamp, 6, entry.begin() + 26);
    // The entry already holds the size, which had to be read through the iterator before the erase
    // below invalidates it.
    t.deleted.push_back(std::move(entry));
    t.files.erase(it);
    return true;
}

std::vector<std::uint8_t> list_entries(SimTerminal& t)
{
    std::lock_guard lock(t.mutex());
    std::vector<std::uint8_t> out;
    for (const auto& [name, data] : t.files) {
        // Stops at 255 entries (6120 bytes), because both list commands send the number of entries
        // in a single byte. The map is walked in key order, so the names that sort last are the
        // ones left out.
        if (out.size() >= 255 * 24)
            break;
        const auto size = static_cast<std::uint32_t>(data.size());
        std::vector<std::uint8_t> e(24, 0);
        // High byte first: a file of 0x1234 bytes starts its entry with 00 00 12 34, and the name
        // follows from byte 4.
        for (int i = 0; i < 4; ++i)
            e[i] = std::uint8_t(size >> (24 - 8 * i));
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), e.begin() + 4);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

std::vector<std::uint8_t> deleted_entries(SimTerminal& t)
{
    // The entries are joined in their stored order with nothing between them; the commands find
    // the borders again by dividing by 32, so each stored entry must be exactly 32 bytes long.
    std::lock_guard lock(t.mutex());
    std::vector<std::uint8_t> out;
    for (const auto& e : t.deleted)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::vector<std::uint8_t> machine_info(SimTerminal& t, int code)
{
    std::lock_guard lock(t.mutex());
    // A configured answer wins, even an empty one. Only without it does code 2 fall back to the
    // current number of files; other codes then give no data.
    auto it = t.machine_info.find(code);
    if (it != t.machine_info.end())
        return it->second;
    if (code == 2)
        return {static_cast<std::uint8_t>(t.files.size())};
    return {};
}

// The found flag tells a missing file from an empty one, since both return 0.
std::uint32_t file_size(SimTerminal& t, const std::string& name, bool* found)
{
    std::lock_guard lock(t.mutex());
    auto it = t.files.find(name);
    *found = it != t.files.end();
    return *found ? static_cast<std::uint32_t>(it->second.size()) : 0;
}

void set_clock(SimTerminal& t, const std::vector<std::uint8_t>& block)
{
    // The block must hold at least 16 bytes. The serial command passes 17, and its trailing sum is
    // dropped here; the USB command checks for exactly 16 before it calls.
    std::lock_guard lock(t.mutex());
    t.clock_set.assign(block.begin(), block.begin() + 16);
}

// ---- serial ----

const RegisterEscSerial serial_delete('Z', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    auto packet = line.get(19, 2000);
    std::vector<std::uint8_t> name(packet.begin(), packet.begin() + 18);
    // The packet is 18 name bytes and their sum. The sum is tested first, so a damaged packet
    // short-circuits to "N" and no file is touched.
    const bool ok = sum8(name) == packet[18] && remove_file(t, name_of(name));
    line.put(std::vector<std::uint8_t>{STX, std::uint8_t(ok ? 'O' : 'N'), '!'});
});

const RegisterEscSerial serial_length(0x5C, [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    auto packet = line.get(19, 2000);
    std::vector<std::uint8_t> name(packet.begin(), packet.begin() + 18);
    bool found = false;
    // The lookup can come before the sum test because it changes nothing; a wrong sum and an
    // unknown name then share one answer.
    const std::uint32_t size = file_size(t, name_of(name), &found);
    if (sum8(name) != packet[18] || !found) {
        line.put(std::vector<std::uint8_t>{STX, 'N'});
        return;
    }
    // The serial side sends the size high byte first, so 0x1234 goes out as 00 00 12 34; the USB
    // command sends the same number in the opposite order.
    line.put(std::vector<std::uint8_t>{STX, 'O', std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                                       std::uint8_t(size >> 8), std::uint8_t(size), '!'});
});

// Each byte of the list waits for its echo.
const RegisterEscSerial serial_list('f', [](SerialLine& line) {
    auto entries = list_entries(line.terminal());
    const auto n = static_cast<std::uint8_t>(entries.size() / 24);
    line.put(n);
    // The count must come back unchanged before the first entry is sent. Here, as in the loop
    // below, a wrong echo ends the command without the closing "!".
    if (line.get() != n)
        return;
    for (auto b : entries) {
        line.put(b);
        if (line.get() != b)
            return;
    }
    line.put('!');
});

const RegisterEscSerial serial_deleted('m', [](SerialLine& line) {
    auto entries = deleted_entries(line.terminal());
    line.put(std::vector<std::uint8_t>{'!', std::uint8_t(entries.size() / 32)});
    line.put(entries);
    // The entries go out in one piece, and the receiver proves them with their 8-bit sum. An empty
    // list still waits for that byte, which must then be 0.
    if (line.get() == sum8(entries))
        line.put('!');
    else
        line.put('N');
});

const RegisterEscSerial serial_restore('n', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put('!');
    // The two bytes are taken off the line but not used: no entry is looked up and t.deleted stays
    // as it is.
    line.get(2, 2000);
    if (fault(t, "n.refuse")) {
        line.put(std::vector<std::uint8_t>{'A', 0});
        return;
    }
    const int steps = fault(t, "n.steps", 4);
    // The number of steps and each step's number take two bytes, high byte first. With 4 steps the
    // whole reply is 21 00 04 00 01 00 02 00 03 00 04 21, sent at once.
    std::vector<std::uint8_t> reply = {'!', std::uint8_t(steps >> 8), std::uint8_t(steps)};
    for (int i = 1; i <= steps; ++i) {
        reply.push_back(std::uint8_t(i >> 8));
        reply.push_back(std::uint8_t(i));
    }
    reply.push_back('!');
    line.put(reply);
});

const RegisterEscSerial serial_info('k', [](SerialLine& line) {
    const int code = line.get();
    auto data = machine_info(line.terminal(), code);
    std::vector<std::uint8_t> reply = {'!', std::uint8_t(data.size())};
    reply.insert(reply.end(), data.begin(), data.end());
    line.put(reply);
    // The sum is awaited even when there is no data; 0 is then the matching answer.
    line.put(std::uint8_t(line.get() == sum8(data) ? 'O' : 'N'));
});

const RegisterEscSerial serial_clock_set('h', [](SerialLine& line) {
    auto& t = line.terminal();
    auto block = line.get(17, 2000);
    std::vector<std::uint8_t> clock(block.begin(), block.begin() + 16);
    // The 17th byte is the sum of the 16 before it. On a mismatch the command answers 0x15 and
    // leaves the stored clock alone.
    if (sum8(clock) != block[16]) {
        line.put(std::uint8_t{0x15});
        return;
    }
    set_clock(t, block);
    // The fault is read after the clock was stored, so "h.reply" changes just the answer and a
    // test can still find the new clock.
    line.put(std::uint8_t(fault(t, "h.reply", 0x01)));
});

const RegisterEscSerial serial_erase(0x60, [](SerialLine& line) {
    auto packet = line.get(5, 2000);
    // Only the sum of the four bytes is checked; the files and the memory stay as they were.
    std::vector<std::uint8_t> head(packet.begin(), packet.begin() + 4);
    line.put(std::vector<std::uint8_t>{STX, std::uint8_t(sum8(head) == packet[4] ? 'O' : 'N')});
});

// Program start and the state query: the bytes are all there is.
const RegisterEscSerial serial_run('b', [](SerialLine&) {});
const RegisterEscSerial serial_state('K', [](SerialLine&) {});

// ---- USB ----

const RegisterEscUsb usb_delete('Z', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send("!");
    auto field = usb.next();
    // The USB name field carries no sum, so the answer depends on the lookup alone.
    usb.send(remove_file(usb.terminal(), name_of(field)) ? "!" : "N");
});

const RegisterEscUsb usb_length(0x5C, [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send("!");
    auto field = usb.next();
    bool found = false;
    const std::uint32_t size = file_size(usb.terminal(), name_of(field), &found);
    if (!found) {
        usb.send("N");
        return;
    }
    usb.send("!");
    // Low byte first, unlike the serial reply: 0x1234 goes out as 34 12 00 00.
    usb.send(std::vector<std::uint8_t>{std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                                       std::uint8_t(size >> 24)});
    usb.send("!");
});

// The list and the deleted list go in portions of one entry.
void send_entries(UsbLine& usb, const std::vector<std::uint8_t>& entries, std::size_t width)
{
    usb.send("!");
    // The receiver has to answer "!" before the count is sent; anything else ends the command
    // silently.
    if (usb.next() != std::vector<std::uint8_t>{'!'})
        return;
    usb.send(std::vector<std::uint8_t>{std::uint8_t(entries.size() / width)});
    // The size of entries must be a multiple of width, or the last slice would run past the end.
    // An empty list sends the count 0 and then the closing "!".
    for (std::size_t at = 0; at < entries.size(); at += width)
        usb.send(std::vector<std::uint8_t>(entries.begin() + at, entries.begin() + at + width));
    usb.send("!");
}

const RegisterEscUsb usb_list('f', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    send_entries(usb, list_entries(usb.terminal()), 24);
});

const RegisterEscUsb usb_deleted('m', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    send_entries(usb, deleted_entries(usb.terminal()), 32);
});

const RegisterEscUsb usb_restore('n', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    usb.send("!");
    // This transfer is taken to keep the exchange in step, but its content is not used.
    usb.next();
    if (fault(t, "n.refuse")) {
        usb.send("A");
        return;
    }
    const int steps = fault(t, "n.steps", 4);
    usb.send("!");
    usb.send(std::vector<std::uint8_t>{std::uint8_t(steps >> 8), std::uint8_t(steps)});
    // Each step is a transfer of its own, where the serial command packs the count and the steps
    // into one reply.
    for (int i = 1; i <= steps; ++i)
        usb.send(std::vector<std::uint8_t>{std::uint8_t(i >> 8), std::uint8_t(i)});
    usb.send("!");
});

const RegisterEscUsb usb_info('k', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send("!");
    auto code = usb.next();
    // An empty transfer is read as code 0, which avoids indexing an empty vector.
    auto data = machine_info(usb.terminal(), code.empty() ? 0 : code[0]);
    usb.send(std::vector<std::uint8_t>{std::uint8_t(data.size())});
    // The count 0 already says that there is no data, so no zero-length transfer follows it.
    if (!data.empty())
        usb.send(data);
});

const RegisterEscUsb usb_clock_set('h', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send("!");
    auto block = usb.next();
    // With no sum on USB, the length is the only check. A block of another size is dropped without
    // an answer after the first "!".
    if (block.size() != 16)
        return;
    set_clock(usb.terminal(), block);
    usb.send("!");
});

const RegisterEscUsb usb_run('b', [](UsbLine&, const std::vector<std::uint8_t>&) {});

} // namespace

} // namespace qmsim
