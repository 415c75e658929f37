// The boot loader of a terminal: woken by "d" at 9600 baud (answer 0x40), stepped up by
// three command lines to 19200, 38400 and 115200, then echoes every character of the
// fourth command line, of each image line and of the end record.
//
// Faults (SimFaults::counters):
//   "bb.wake": the byte answered to "d" (default 0x40).
//   "bb.short_step4": the fourth line is echoed only 13 characters and a line feed.
//   "bb.short_line" = n: image line n (from 1) is echoed only 4 characters and a line feed.
#include "handheld/sim/command_tables.h"

namespace qmsim {

namespace {

int fault(SimTerminal& t, const char* name, int def = 0)
{
    std::lock_guard lock(t.mutex());
    auto it = t.faults.counters.find(name);
    return it == t.faults.counters.end() ? def : it->second;
}

constexpr int kNoEcho = -2;
constexpr int kFullEcho = -1;

// Reads a line up to its line feed; echoes nothing, everything, or its first `echo`
// characters and a line feed in place of the rest.
std::string take_line(SerialLine& line, int echo)
{
    std::string text;
    for (;;) {
        const std::uint8_t b = line.get(5000);
        const int at = int(text.size());
        if (echo == kNoEcho)
            ;
        else if (echo == kFullEcho || at < echo)
            line.put(b);
        else if (at == echo)
            line.put(std::uint8_t{'\n'});
        if (b == '\n')
            return text;
        text.push_back(char(b));
    }
}

void record(SimTerminal& t, const std::string& text)
{
    std::lock_guard lock(t.mutex());
    t.loader_lines.push_back(text);
}

} // namespace

void run_boot_loader(SerialLine& line, const std::atomic<bool>& stop)
{
    auto& t = line.terminal();
    while (!stop) {
        t.line_baud = 9600;
        try {
            if (line.get(-1, true) != 'd')
                continue;
            const int wake = fault(t, "bb.wake", 0x40);
            line.put(std::uint8_t(wake));
            if (wake != 0x40)
                continue;
            for (int rate : {19200, 38400, 115200}) {
                record(t, take_line(line, kNoEcho));
                t.line_baud = rate;
            }
            const bool short_step4 = fault(t, "bb.short_step4") != 0;
            record(t, take_line(line, short_step4 ? 13 : kFullEcho));
            if (short_step4)
                continue;   // the PC gives up here
            const int short_line = fault(t, "bb.short_line");
            for (int n = 1;; ++n) {
                const std::string text = take_line(line, n == short_line ? 4 : kFullEcho);
                record(t, text);
                if (n == short_line || text == "0010000000" || text == "0020000000")
                    break;
            }
        } catch (const SimAbort&) {
        }
    }
}

} // namespace qmsim
