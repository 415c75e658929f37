// ESC commands of the link: probe "A", rate change "e", open "Q", machine name "l",
// version "C" and clock "g", on serial and (where the terminal has them) on USB.
#include "handheld/sim/command_tables.h"

namespace qmsim {

namespace {

std::vector<std::uint8_t> clock_bytes(SimTerminal& t)
{
    std::lock_guard lock(t.mutex());
    std::string c = t.clock;
    // Makes the clock exactly 16 characters: a longer text is cut, a shorter one filled with the
    // digit 0, so "200903" gets ten of them.
    c.resize(16, '0');
    return {c.begin(), c.end()};
}

const RegisterEscSerial probe('A', [](SerialLine& line) {
    auto& t = line.terminal();
    std::array<std::uint8_t, 3> reply = {0x02, 0x31, 0x03};
    // The fault replaces all three bytes of the answer.
    if (t.faults.probe_reply)
        reply = *t.faults.probe_reply;
    line.put(std::vector<std::uint8_t>(reply.begin(), reply.end()));
});

const RegisterEscSerial baud('e', [](SerialLine& line) {
    auto& t = line.terminal();
    std::uint32_t rate = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b = line.get();
        rate = (rate << 8) | b;
        // Each byte is echoed before the next is read. The high byte comes first: 00 01 C2 00
        // gives 115200. The fault's value is the index, 0 to 3, of the byte to echo wrongly.
        line.put(i == t.faults.wrong_baud_echo ? static_cast<std::uint8_t>(b ^ 0x5A) : b);
    }
    if (line.get() != 0x09)
        return;
    line.put(t.faults.wrong_tab_echo ? std::uint8_t{0x0A} : std::uint8_t{0x09});
    if (line.get() != '!')
        return;
    // The rate changes only after the final "!", so the whole exchange runs at the old one. After
    // a falsified echo the old rate stays; a negative wrong_baud_echo means that fault is off.
    if (t.faults.wrong_baud_echo < 0 && !t.faults.wrong_tab_echo)
        t.line_baud = static_cast<int>(rate);
});

const RegisterEscSerial open_link('Q', [](SerialLine& line) {
    auto& t = line.terminal();
    line.put(t.faults.open_reply.value_or('U'));
});

const RegisterEscSerial select_name('l', [](SerialLine& line) {
    auto& t = line.terminal();
    std::uint8_t n = line.get();
    // The length is one byte, so a name has at most 255 characters.
    auto text = line.get(n, 2000);
    {
        std::lock_guard lock(t.mutex());
        t.machine_name.assign(text.begin(), text.end());
    }
    line.put(t.faults.select_reply.value_or('O'));
});

const RegisterEscSerial version('C', [](SerialLine& line) {
    auto& t = line.terminal();
    if (line.get() != '!')
        return;
    std::string v;
    {
        std::lock_guard lock(t.mutex());
        v = t.version;
    }
    // The "$" marks the end of the text, as no length is sent here; the USB command sends a length
    // byte instead.
    line.put(v + "$");
    if (!t.faults.version_without_closing)
        line.put(std::uint8_t{0x00});
});

const RegisterEscSerial clock_read('g', [](SerialLine& line) {
    auto c = clock_bytes(line.terminal());
    // The sum covers the 16 clock bytes and must be taken before it is appended as the 17th.
    std::uint8_t s = sum8(c);
    c.push_back(s);
    line.put(c);
});

const RegisterEscUsb usb_version('C', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    auto& t = usb.terminal();
    std::string v;
    {
        std::lock_guard lock(t.mutex());
        v = t.version;
    }
    usb.send(std::vector<std::uint8_t>{static_cast<std::uint8_t>(v.size())});
    usb.send(v);
});

// The clock; it is also what an ESC terminal answers to the legacy greeting "g" CR LF.
const RegisterEscUsb usb_clock('g', [](UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send(clock_bytes(usb.terminal()));
});

} // namespace

} // namespace qmsim
