// Finding the terminal, the baud switch, openport and select_mach against the simulator.
#include "link_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qmtest {
namespace {

class DetectionTest : public LinkTest {};

std::string log_text(const std::string& folder)
{
    std::ifstream in(folder + "/QXERR.DAT", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// No ports and no USB device: nothing found, openport says so too.
TEST_F(DetectionTest, EmptyPortMapGives119)
{
    EXPECT_EQ(qm::detect_port(), 119);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 255);
    EXPECT_EQ(qm::openport(1), 119);
    EXPECT_EQ(qm::wait_timeout(), qm::link_timeouts().wait_ms);
}

// A port answering the probe 02 00 04 is passed over; the terminal on COM3 is found.
TEST_F(DetectionTest, WrongProbeAnswerIsPassedOverAndCom3Found)
{
    auto& wrong = on_com(2);
    wrong.terminal().faults.probe_reply = std::array<std::uint8_t, 3>{0x02, 0x00, 0x04};
    auto& right = on_com(3);
    EXPECT_EQ(qm::probe_com_port(2), 110);
    EXPECT_EQ(qm::detect_port(), 3);
    EXPECT_EQ(qm::link_state().current_port, 3);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 255);
    EXPECT_EQ(to_terminal(right), (Bytes{0x1B, 0x41}));
    EXPECT_EQ(from_terminal(wrong), (Bytes{0x02, 0x00, 0x04, 0x02, 0x00, 0x04}));
    EXPECT_EQ(qm::wait_timeout(), qm::link_timeouts().wait_ms);
}

// A silent port costs one short wait and the next is found.
TEST_F(DetectionTest, SilentPortIsPassedOver)
{
    on_com(1).terminal().faults.silent = true;
    on_com(4);
    EXPECT_EQ(qm::detect_port(), 4);
}

// The ESC terminal on USB is found after the legacy discovery, as port 255.
TEST_F(DetectionTest, EscTerminalOnUsbIs255)
{
    auto& sim = on_usb();
    EXPECT_EQ(qm::detect_port(), 255);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 255);
    EXPECT_EQ(qm::link_state().current_port, 255);
    // It was greeted the legacy way first ("g" CR LF) and answered with its clock.
    auto usb = sim.terminal().usb_records();
    ASSERT_GE(usb.size(), 2u);
    EXPECT_EQ(usb[0].bytes, (Bytes{'g', '\r', '\n'}));
    ASSERT_EQ(usb[1].bytes.size(), 16u);
    EXPECT_EQ(usb[1].bytes[0], '2');
}

// Legacy terminals: on USB the port is 255 with protocol mode 0, on COM2 it is 2 with mode 1.
TEST_F(DetectionTest, LegacyTerminalsOnUsbAndSerial)
{
    on_usb(qmsim::TerminalKind::Legacy);
    EXPECT_EQ(qm::detect_port(), 255);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 0);
    qm::set_usb_backend_override(qm::make_null_usb_backend());

    auto& sim = on_com(2, qmsim::TerminalKind::Legacy);
    EXPECT_EQ(qm::detect_port(), 2);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 1);
    // The probe at 38400 went unanswered; the greeting went as one packet at 115200, no parity.
    Bytes greeting = {0x67, 0x00, 0x00, 0x03, 0x00, 0x01, 0x7E, 'g', '\r', '\n'};
    Bytes got;
    eventually([&] {
        got.clear();
        for (const auto& r : sim.terminal().serial_records())
            if (r.dir == qmsim::Dir::ToTerminal && r.baud == 115200 && !r.even_parity)
                got.push_back(r.byte);
        return got.size() >= 17;
    });
    ASSERT_GE(got.size(), 17u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), greeting);
    // Its acknowledgement of the reply packet.
    EXPECT_EQ(Bytes(got.begin() + 10, got.begin() + 17), (Bytes{0x67, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}));
}

// The new rate goes out most significant byte first, each echoed, then TAB, TAB back, "!".
TEST_F(DetectionTest, BaudSwitchAndItsEchoes)
{
    auto& sim = on_com(2);
    EXPECT_EQ(qm::set_device_baud(2, 115200), 1);
    EXPECT_TRUE(eventually([&] { return sim.terminal().line_baud == 115200; }));
    EXPECT_EQ(to_terminal(sim), (Bytes{0x1B, 0x65, 0x00, 0x01, 0xC2, 0x00, 0x09, 0x21}));
    EXPECT_EQ(from_terminal(sim), (Bytes{0x00, 0x01, 0xC2, 0x00, 0x09}));
    EXPECT_EQ(qm::link_state().current_baud, 115200);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    // The next open runs at the new rate, and the terminal follows.
    sim.terminal().clear_records();
    EXPECT_EQ(qm::probe_com_port(2), 1);
    EXPECT_EQ(sim.terminal().serial_records().at(0).baud, 115200);
}

// A wrong echo of the second rate byte gives 202; the thread still keeps the new rate.
TEST_F(DetectionTest, WrongBaudEchoGives202)
{
    auto& sim = on_com(2);
    sim.terminal().faults.wrong_baud_echo = 1;
    EXPECT_EQ(qm::set_device_baud(2, 115200), 202);
    EXPECT_EQ(to_terminal(sim), (Bytes{0x1B, 0x65, 0x00, 0x01}));
    EXPECT_EQ(qm::link_state().current_baud, 115200);
    EXPECT_EQ(qm::link_state().read_handle, 0);
}

// select_mach writes ESC "l", the length and the text, and wants "O".
TEST_F(DetectionTest, SelectMachSendsLengthAndText)
{
    auto& sim = on_com(5);
    EXPECT_EQ(qm::select_mach(5, "AB123"), 1);
    EXPECT_EQ(to_terminal(sim), (Bytes{0x1B, 0x6C, 0x05, 'A', 'B', '1', '2', '3'}));
    EXPECT_EQ(sim.terminal().machine_name, "AB123");

    sim.terminal().clear_records();
    sim.terminal().faults.select_reply = 'E';
    EXPECT_EQ(qm::select_mach(5, "X"), 202);
    EXPECT_EQ(qm::link_state().read_handle, 0);

    // 17 bytes fit; 18 are refused before anything is sent.
    sim.terminal().faults.select_reply.reset();
    EXPECT_EQ(qm::select_mach(5, "ABCDEFGHIJKLMNOPQ"), 1);
    sim.terminal().clear_records();
    EXPECT_EQ(qm::select_mach(5, "ABCDEFGHIJKLMNOPQR"), 115);
    EXPECT_TRUE(to_terminal(sim).empty());
    EXPECT_EQ(qm::select_mach(6, "A"), 299);
}

// openport leaves the COM port open after ESC "Q" / "U" until closeport.
TEST_F(DetectionTest, OpenportKeepsTheSerialPortOpen)
{
    auto& sim = on_com(3);
    EXPECT_EQ(qm::openport(0), 1);
    EXPECT_NE(qm::link_state().read_handle, 0);
    auto bytes = to_terminal(sim);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), (Bytes{0x1B, 0x51}));
    EXPECT_EQ(qm::closeport(), 1);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    EXPECT_NE(log_text(folder()).find("openport-end,1,Operate Completed,"), std::string::npos);

    sim.terminal().faults.open_reply = 'X';
    EXPECT_EQ(qm::openport(0), 299);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    EXPECT_NE(log_text(folder()).find("openport-end,299,init COM error,"), std::string::npos);
}

// On USB and with a legacy terminal openport opens nothing and returns 1.
TEST_F(DetectionTest, OpenportOnUsbAndLegacy)
{
    on_usb();
    EXPECT_EQ(qm::openport(0), 1);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    EXPECT_NE(log_text(folder()).find("openport-end,1,"), std::string::npos);
    qm::set_usb_backend_override(qm::make_null_usb_backend());
    on_com(2, qmsim::TerminalKind::Legacy);
    EXPECT_EQ(qm::openport(0), 1);
    EXPECT_EQ(qm::link_state().read_handle, 0);
}

int open_descriptors()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        n += e.path().filename() != "." ? 1 : 0;
    return n;
}

// Guards against a command run between openport and closeport leaking the open port (the port
// then failed for the rest of the process): the command closes what it opened over it.
TEST_F(DetectionTest, CommandsBetweenOpenportAndCloseportLeakNothing)
{
    on_com(5);
    const int before = open_descriptors();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(qm::openport(0), 1) << round;
        EXPECT_EQ(qm::select_mach(5, "AB123"), 1) << round;
        qm::closeport();
        EXPECT_EQ(qm::link_state().read_handle, 0);
    }
    EXPECT_EQ(open_descriptors(), before);
}

// Guards against a library call made during a transfer (from the progress callback, or an event
// the caller's window handles) touching the transfer's link: it answers 302 at once and the
// transfer goes through.
TEST_F(DetectionTest, CallDuringATransferAnswersInUse)
{
    qm::set_transfer_running(true);
    EXPECT_EQ(qm::closeport(), 302);
    EXPECT_EQ(qm::openport(0), 302);
    EXPECT_EQ(qm::select_mach(5, "A"), 302);
    EXPECT_EQ(qm::set_device_baud(5, 115200), 302);
    EXPECT_EQ(qm::link_state().current_baud, 38400);
    qm::set_transfer_running(false);
}

} // namespace
} // namespace qmtest
