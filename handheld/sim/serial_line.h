#pragma once
// The terminal's end of a serial line: the master side of a pseudo-terminal pair whose
// slave the library opens as a COM port. Bytes sent at a rate or parity other than the
// terminal's own arrive garbled and are recorded but not understood.
#include "handheld/sim/sim_terminal.h"

#include <chrono>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qmsim {

class SerialLine {
public:
    SerialLine(SimTerminal& term, int master_fd, std::atomic<bool>& stop);

    // The next byte within timeout_ms (-1: wait until stopped); SimAbort otherwise.
    // strict: only a byte sent at the terminal's own rate and parity counts; the others
    // are recorded and skipped. Used where an exchange starts; inside an exchange bytes
    // are taken as they come, since the rate seen when a byte is read may already be the
    // next exchange's (the library can close and reopen the port before the read).
    std::uint8_t get(int timeout_ms = 2000, bool strict = false);
    std::vector<std::uint8_t> get(int n, int timeout_ms);
    // Sends bytes to the library (recorded with the rate of the moment).
    void put(const std::vector<std::uint8_t>& bytes);
    void put(std::uint8_t b) { put(std::vector<std::uint8_t>{b}); }
    void put(const std::string& s) { put(std::vector<std::uint8_t>(s.begin(), s.end())); }
    // The rate and parity the library has set on the port now.
    int host_baud() const;
    bool host_even_parity() const;
    // Throws away what has arrived and not been read.
    void drain();

    SimTerminal& terminal() { return term_; }

private:
    bool understood(int baud, bool even) const;
    SimTerminal& term_;
    // Paced lines: when the line is free again, and the wait for `count` characters at the host's rate.
    void pace(std::size_t count);
    std::chrono::steady_clock::time_point line_free_{};
    int fd_;
    std::atomic<bool>& stop_;
    // Judged when taken, against the terminal's rate of that moment: a rate change the
    // terminal makes just after reading a batch applies to the rest of that batch.
    struct Received {
        std::uint8_t byte;
        int baud;
        bool even;
    };
    std::deque<Received> queue_;
};

// Opens a pseudo-terminal pair in raw mode: master fd, slave fd (kept open so the line
// survives the library closing its end), slave path.
bool open_pty(int* master, int* slave, std::string* path);

} // namespace qmsim
