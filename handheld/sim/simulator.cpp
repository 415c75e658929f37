/*
 * Runs one terminal on up to two threads, one serving the pseudo-terminal and one accepting
 * connections on the Unix socket. For an ESC terminal, each loop reads a command letter and calls
 * the handler its table holds for it; a legacy terminal or boot loader is handed its serial line
 * for the whole run. SimAbort from a handler ends that exchange alone, and the loop waits for the
 * next command. Both threads watch stop_, which is not reset here, so a stopped simulator is not
 * meant to be started again.
 */
#include "handheld/sim/simulator.h"

#include "handheld/core/usb_sim_wire.h"
#include "handheld/sim/command_tables.h"
#include "handheld/sim/legacy_stream.h"
#include "handheld/sim/serial_line.h"
#include "handheld/sim/usb_line.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qmsim {

Simulator::Simulator(TerminalKind kind) : term_(kind) {}

Simulator::~Simulator()
{
    // A std::thread destroyed while still joinable ends the program, so both must be joined first.
    stop();
}

std::string Simulator::start_serial()
{
    if (!open_pty(&master_, &slave_, &serial_path_))
        return {};
    serial_thread_ = std::thread([this] { serial_loop(); });
    return serial_path_;
}

bool Simulator::start_usb(const std::string& socket_path)
{
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero, so it must be shorter than the field.
    if (socket_path.size() >= sizeof addr.sun_path)
        return false;
    // The unlink that follows removes a socket file left from an earlier run, which would make
    // bind fail.
    std::strcpy(addr.sun_path, socket_path.c_str());
    ::unlink(socket_path.c_str());
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 8) != 0)
        return false;
    socket_path_ = socket_path;
    usb_thread_ = std::thread([this] { usb_loop(); });
    return true;
}

void Simulator::stop()
{
    // The order matters: raise the flag, join, then close. Closing earlier would pull the
    // descriptors from under the running threads. Setting them to -1 makes a second call harmless.
    stop_ = true;
    if (serial_thread_.joinable())
        serial_thread_.join();
    if (usb_thread_.joinable())
        usb_thread_.join();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(socket_path_.c_str());
    }
    master_ = slave_ = listen_ = -1;
}

void Simulator::serial_loop()
{
    SerialLine line(term_, master_, stop_);
    if (term_.kind() == TerminalKind::BootLoader) {
        run_boot_loader(line, stop_);
        return;
    }
    if (term_.kind() == TerminalKind::Legacy) {
        SerialLegacyStream stream(line);
        run_legacy_terminal(stream, stop_);
        return;
    }
    while (!stop_) {
        try {
            // Only the opening ESC must match in rate and parity. Other bytes are skipped,
            // including what remains of a command that was ignored or abandoned.
            if (line.get(-1, true) != 0x1B)
                continue;
            std::uint8_t letter = line.get();
            if (term_.faults.silent || term_.faults.refused.count(letter))
                continue;
            auto& table = esc_serial_table();
            auto it = table.find(letter);
            if (it != table.end())
                it->second(line);
        } catch (const SimAbort&) {
        }
    }
}

void Simulator::usb_loop()
{
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Sessions run one at a time; another client waits in the listen queue until this one
        // ends.
        usb_session(fd);
        ::close(fd);
    }
}

void Simulator::usb_session(int fd)
{
    UsbLine usb(term_, fd, stop_);
    try {
        usb.announce(term_.kind() == TerminalKind::Esc ? qm::usbwire::kClassEsc : qm::usbwire::kClassLegacy);
    } catch (const SimAbort&) {
        return;
    }
    if (term_.kind() == TerminalKind::Legacy) {
        UsbLegacyStream stream(usb);
        run_legacy_terminal(stream, stop_);
        return;
    }
    while (!stop_ && !usb.closed()) {
        try {
            auto frame = usb.next(-1);
            // The empty test must come first, since frame[0] is the command letter; USB frames
            // carry no leading ESC.
            if (frame.empty() || term_.faults.silent || term_.faults.refused.count(frame[0]))
                continue;
            auto& table = esc_usb_table();
            auto it = table.find(frame[0]);
            if (it != table.end())
                it->second(usb, frame);
        } catch (const SimAbort&) {
        }
    }
}

} // namespace qmsim
