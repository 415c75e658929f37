#pragma once
// The terminal's end of the simulated USB link: one connection of the Unix socket that
// stands for the bus, one frame per bulk transfer.
#include "handheld/sim/sim_terminal.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qmsim {

class UsbLine {
public:
    UsbLine(SimTerminal& term, int fd, std::atomic<bool>& stop);

    // The next transfer on the write pipe (host -> terminal) within timeout_ms (-1: until
    // stopped or closed); SimAbort when none comes or the link closed.
    std::vector<std::uint8_t> next(int timeout_ms = 2000);
    // One transfer on the read pipe (terminal -> host); an empty one is a zero-length packet.
    void send(const std::vector<std::uint8_t>& bytes);
    void send(const std::string& s) { send(std::vector<std::uint8_t>(s.begin(), s.end())); }
    // The interface class announced when the link opens.
    void announce(std::uint8_t cls);
    int pipe_resets() const { return resets_; }
    bool closed() const { return closed_; }

    SimTerminal& terminal() { return term_; }

private:
    void send_frame(std::uint8_t kind, const std::vector<std::uint8_t>& bytes);
    SimTerminal& term_;
    int fd_;
    std::atomic<bool>& stop_;
    std::vector<std::uint8_t> rx_;
    int resets_ = 0;
    bool closed_ = false;
};

} // namespace qmsim
