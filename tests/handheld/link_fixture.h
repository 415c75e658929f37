#pragma once
// Shared set-up of the terminal library tests: short time-outs, an explicit (empty) port
// map, no USB unless a test adds the simulator, a temporary library folder, and helpers
// that put simulated terminals on COM ports and on the USB socket.
#include "handheld/core/esc_link.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"
#include "handheld/sim/simulator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace qmtest {

using Bytes = std::vector<std::uint8_t>;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::LinkTimeouts t;
        t.wait_ms = 400;
        t.probe_wait_ms = 250;
        t.com_open_pause_ms = 2;
        t.usb_open_pause_ms = 1;
        t.link_pause_ms = 2;
        t.legacy_usb_ms = 400;
        t.legacy_serial_ms = 300;
        t.legacy_list_pause_ms = 5;
        qm::set_link_timeouts(t);
        qm::set_transfer_running(false); // some tests begin a transfer's progress without ending it
        qm::set_port_map_override(qm::PortMap{});
        qm::set_usb_backend_override(qm::make_null_usb_backend());
        qm::set_module_directory(dir_.path().toStdString());
        qm::link_state() = qm::ThreadLinkState{};
        qm::protocol_state() = qm::ThreadProtocolState{};
    }

    void TearDown() override
    {
        qm::closeport();
        for (auto& s : sims_)
            s->stop();
        qm::set_port_map_override(std::nullopt);
        qm::set_usb_backend_override(nullptr);
        qm::set_link_timeouts(qm::LinkTimeouts{});
    }

    // A simulated terminal on COMn (added to the port map in the order of the calls).
    qmsim::Simulator& on_com(int port, qmsim::TerminalKind kind = qmsim::TerminalKind::Esc)
    {
        sims_.push_back(std::make_unique<qmsim::Simulator>(kind));
        std::string path = sims_.back()->start_serial();
        EXPECT_FALSE(path.empty());
        map_.ports.emplace_back(port, path);
        qm::set_port_map_override(map_);
        return *sims_.back();
    }

    // A simulated terminal on the USB socket.
    qmsim::Simulator& on_usb(qmsim::TerminalKind kind = qmsim::TerminalKind::Esc)
    {
        sims_.push_back(std::make_unique<qmsim::Simulator>(kind));
        std::string sock = dir_.path().toStdString() + "/usb.sock";
        EXPECT_TRUE(sims_.back()->start_usb(sock));
        qm::set_usb_backend_override(qm::make_sim_usb_backend(sock));
        return *sims_.back();
    }

    std::string folder() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
    qm::PortMap map_;
    std::vector<std::unique_ptr<qmsim::Simulator>> sims_;
};

// Bytes a terminal received, or sent, over its serial line.
inline Bytes to_terminal(qmsim::Simulator& s)
{
    return s.terminal().serial_bytes(qmsim::Dir::ToTerminal);
}
inline Bytes from_terminal(qmsim::Simulator& s)
{
    return s.terminal().serial_bytes(qmsim::Dir::FromTerminal);
}

// Waits up to a second for the simulator thread to reach a state.
template <class Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 200; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Runs the current directory in a folder for the scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();

private:
    std::string old_;
};

} // namespace qmtest
