#pragma once
// Runs a simulated terminal on its own threads: on a pseudo-terminal (the library opens
// the slave path as a COM port) and/or on a Unix socket standing for the USB bus.
#include "handheld/sim/sim_terminal.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace qmsim {

class Simulator {
public:
    explicit Simulator(TerminalKind kind);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts the serial side; returns the device path to put in the port map.
    std::string start_serial();
    // Starts the USB side listening on socket_path.
    bool start_usb(const std::string& socket_path);
    void stop();

    SimTerminal& terminal() { return term_; }
    const std::string& serial_path() const { return serial_path_; }

private:
    void serial_loop();
    void usb_loop();
    void usb_session(int fd);

    SimTerminal term_;
    std::atomic<bool> stop_{false};
    int master_ = -1;
    int slave_ = -1;
    int listen_ = -1;
    std::string serial_path_;
    std::string socket_path_;
    std::thread serial_thread_;
    std::thread usb_thread_;
};

} // namespace qmsim
