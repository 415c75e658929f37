/*
 * Keeps the log of traffic behind its own mutex, apart from the one for files and settings, so
 * recording a byte does not depend on who holds the terminal's state. Serial bytes are logged
 * singly and USB transfers whole, in the order they are recorded. Readers get copies, which stay
 * valid while recording goes on.
 */
#include "handheld/sim/sim_terminal.h"

namespace qmsim {

SimTerminal::SimTerminal(TerminalKind kind) : kind_(kind)
{
    if (kind == TerminalKind::Legacy)
        env["OSver"] = "Q5R10";
}

void SimTerminal::record_serial(Dir dir, std::uint8_t byte, int baud, bool even)
{
    std::lock_guard lock(records_mutex_);
    serial_.push_back({dir, byte, baud, even});
}

void SimTerminal::record_usb(Dir dir, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(records_mutex_);
    usb_.push_back({dir, bytes});
}

std::vector<SerialRecord> SimTerminal::serial_records()
{
    std::lock_guard lock(records_mutex_);
    return serial_;
}

std::vector<UsbRecord> SimTerminal::usb_records()
{
    std::lock_guard lock(records_mutex_);
    return usb_;
}

std::vector<std::uint8_t> SimTerminal::serial_bytes(Dir dir)
{
    std::lock_guard lock(records_mutex_);
    std::vector<std::uint8_t> out;
    for (const auto& r : serial_)
        if (r.dir == dir)
            out.push_back(r.byte);
    return out;
}

void SimTerminal::clear_records()
{
    std::lock_guard lock(records_mutex_);
    serial_.clear();
    usb_.clear();
}

} // namespace qmsim
