// Serial and USB link primitives against the simulator.
#include "link_fixture.h"

#include <thread>

#include "handheld/core/channel.h"
#include "handheld/sim/command_tables.h"

#include <chrono>
#include <cstdlib>

namespace qmtest {
namespace {

class SerialLinkTest : public LinkTest {};

// An ESC probe goes out as ESC "A" at 38400 baud, even parity, as the terminal side sees it.
TEST_F(SerialLinkTest, PortOpensAtTheThreadBaudWithEvenParity)
{
    auto& sim = on_com(3);
    EXPECT_EQ(qm::probe_com_port(3), 1);
    auto records = sim.terminal().serial_records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].byte, 0x1B);
    EXPECT_EQ(records[1].byte, 0x41);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records[static_cast<size_t>(i)].baud, 38400);
        EXPECT_TRUE(records[static_cast<size_t>(i)].even_parity);
    }
    EXPECT_EQ(qm::link_state().current_port, 3);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    // The probe's short wait is over.
    EXPECT_EQ(qm::wait_timeout(), qm::link_timeouts().wait_ms);
}

// A read of more bytes than arrive ends with the time-out code after the wait.
TEST_F(SerialLinkTest, ShortReadTimesOut)
{
    auto& sim = on_com(2);
    sim.terminal().faults.version_without_closing = true;
    ASSERT_EQ(qm::com_open(2, qm::kParityEven, 38400), 1);
    auto& rec = qm::link_state();
    const std::uint8_t cmd[] = {0x1B, 'C'};
    int n = 0;
    ASSERT_EQ(qm::com_write(rec, cmd, 2, &n), 1);
    ASSERT_EQ(qm::com_write_byte(rec, '!'), 1);
    std::uint8_t buf[32];
    auto start = std::chrono::steady_clock::now();
    // "Q5R15B$" is 7 bytes; 8 asked.
    EXPECT_EQ(qm::com_read(rec, buf, 8, &n), 201);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 350);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(qm::closeport(), 1);
    EXPECT_EQ(qm::closeport(), 0);
}

// The port is exclusive: an open of the same COM port by another thread fails with 299 while
// this one holds it. Opening again on the holding thread closes its own first (nothing leaks).
TEST_F(SerialLinkTest, SecondOpenOfAPortFails)
{
    on_com(4);
    ASSERT_EQ(qm::com_open(4, qm::kParityEven, 38400), 1);
    int other = 0;
    qm::LinkHandle otherHandle = -2;
    std::thread([&] {
        other = qm::com_open(4, qm::kParityEven, 38400);
        otherHandle = qm::link_state().read_handle;
    }).join();
    EXPECT_EQ(other, 299);
    EXPECT_EQ(otherHandle, 0);
    EXPECT_EQ(qm::com_open(4, qm::kParityEven, 38400), 1);
    EXPECT_EQ(qm::closeport(), 1);
    // Once closed it opens again.
    EXPECT_EQ(qm::com_open(4, qm::kParityEven, 38400), 1);
    qm::closeport();
}

// A COM number the map does not hold cannot be opened.
TEST_F(SerialLinkTest, UnmappedPortGives299)
{
    EXPECT_EQ(qm::com_open(1, qm::kParityEven, 38400), 299);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    EXPECT_EQ(qm::link_state().write_handle, 0);
}

TEST(PortMap, ParsesTheSettingForm)
{
    auto m = qm::parse_port_map("1=/dev/ttyS0, COM3=/dev/ttyUSB0;7=/dev/pts/4");
    ASSERT_EQ(m.ports.size(), 3u);
    EXPECT_EQ(m.path_of(3).value(), "/dev/ttyUSB0");
    EXPECT_EQ(m.ports[2].first, 7);
    EXPECT_TRUE(qm::parse_port_map("").ports.empty());
    // The environment form: set but empty means no ports at all.
    qm::set_port_map_override(std::nullopt);
    setenv("QM5100_PORTS", "", 1);
    EXPECT_TRUE(qm::list_com_ports().empty());
    setenv("QM5100_PORTS", "2=/dev/null,5=/dev/null", 1);
    EXPECT_EQ(qm::list_com_ports(), (std::vector<int>{2, 5}));
    unsetenv("QM5100_PORTS");
}

// A test command that answers with a zero-length transfer.
const qmsim::RegisterEscUsb zero_reply('z', [](qmsim::UsbLine& usb, const std::vector<std::uint8_t>&) {
    usb.send(std::vector<std::uint8_t>{});
    usb.send(std::vector<std::uint8_t>{'!'});
});

class UsbLinkTest : public LinkTest {};

// A zero-length write reaches the terminal as an empty transfer, and an empty transfer
// from it reads as 0 bytes with success.
TEST_F(UsbLinkTest, ZeroLengthTransfersBothWays)
{
    auto& sim = on_usb();
    ASSERT_EQ(qm::usb_open(), 1);
    auto& rec = qm::link_state();
    EXPECT_EQ(rec.current_port, 255);
    int n = -1;
    EXPECT_EQ(qm::usb_write(rec, "", 0, &n), 1);
    EXPECT_EQ(qm::usb_write(rec, "z", 1, &n), 1);
    std::uint8_t buf[8] = {9, 9};
    EXPECT_EQ(qm::usb_read(rec, buf, 8, &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(qm::usb_read(rec, buf, 8, &n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[0], '!');
    // Nothing more comes: time-out.
    EXPECT_EQ(qm::usb_read(rec, buf, 8, &n), 201);
    EXPECT_EQ(qm::closeport(), 1);
    auto records = sim.terminal().usb_records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].dir, qmsim::Dir::ToTerminal);
    EXPECT_TRUE(records[0].bytes.empty());
    EXPECT_EQ(records[1].bytes, Bytes{'z'});
}

// No device of the class: 303, handles back to 0.
TEST_F(UsbLinkTest, NoDeviceGives303)
{
    EXPECT_EQ(qm::usb_open(), 303);
    EXPECT_EQ(qm::link_state().read_handle, 0);
    // A legacy terminal on the bus is not of the ESC class.
    on_usb(qmsim::TerminalKind::Legacy);
    EXPECT_EQ(qm::usb_open(), 303);
}

} // namespace
} // namespace qmtest
