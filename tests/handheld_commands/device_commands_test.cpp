// Device commands against the simulated terminal on each link: delete, length, lists,
// deleted list, restore, machine information, clock, flash erase, program start, state.
#include "commands_fixture.h"

#include "handheld/core/device_commands.h"
#include "handheld/core/progress.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace qmtest {
namespace {

class DeviceTest : public CommandTest, public ::testing::WithParamInterface<Link> {};

// The name packet: 18 bytes of the name as given and their sum; the file is then gone.
TEST_P(DeviceTest, DeleteFileSendsTheNameAndRemovesTheFile)
{
    auto& sim = on(GetParam());
    put_file(sim, "data.dbf", "abc");
    EXPECT_EQ(qm::deletefile(0, "data.dbf"), 1);
    EXPECT_FALSE(has_file(sim, "data.dbf"));
    if (GetParam() == Link::SerialEsc) {
        EXPECT_EQ(after(to_terminal(sim), bytes({0x1B, 'Z'}), 19), bytes("data.dbf") + Bytes(10, 0) + bytes({0xF4}));
    }
    if (GetParam() == Link::UsbEsc) {
        EXPECT_EQ(usb_after(sim, bytes("Z")), bytes("data.dbf") + Bytes(12, 0));
    }
    // A file the terminal does not have.
    EXPECT_EQ(qm::deletefile(0, "none.dbf"), GetParam() == Link::SerialLegacy ? 0 : 202);
}

TEST_P(DeviceTest, FileListEntriesCarryBigEndianSizeAndName)
{
    auto& sim = on(GetParam());
    put_file(sim, "a.dbf", std::string(300, 'x'));
    put_file(sim, "b.txt", "12");
    std::uint8_t buf[512 * 24] = {};
    std::int32_t count = -5;
    EXPECT_EQ(qm::getlistbuf(0, buf, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Bytes(buf, buf + 24), bytes({0, 0, 1, 44}) + bytes("a.dbf") + Bytes(15, 0));
    EXPECT_EQ(Bytes(buf + 24, buf + 48), bytes({0, 0, 0, 2}) + bytes("b.txt") + Bytes(15, 0));
    // The progress ends before the link closes, so nothing stays open.
    EXPECT_EQ(qm::link_state().read_handle, qm::kNoHandle);
    EXPECT_FALSE(qm::transfer_running());
    std::memset(buf, 0, sizeof buf);
    count = -5;
    EXPECT_EQ(qm::list_files_quiet(0, buf, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buf[28], 'b');
}

// Guards against a legacy terminal with more than 255 files overrunning the caller's buffer,
// which holds 255 entries: getlistbuf stops at 255, as getlist does.
TEST_F(CommandTest, LegacyListIntoTheCallersBufferStopsAt255Entries)
{
    auto& sim = on_com(1, qmsim::TerminalKind::Legacy);
    {
        std::lock_guard lock(sim.terminal().mutex());
        for (int i = 0; i < 300; ++i)
            sim.terminal().files["f" + std::to_string(1000 + i) + ".dbf"] = bytes("x");
    }
    std::vector<std::uint8_t> buf(300 * 24, 0xEE);
    std::int32_t count = -5;
    EXPECT_EQ(qm::getlistbuf(0, buf.data(), &count), 1);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(buf[254 * 24 + 4], 'f');
    EXPECT_EQ(std::count(buf.begin() + 255 * 24, buf.end(), 0xEE), 45 * 24) << "written past entry 255";
    ScopedCwd cwd(folder());
    EXPECT_EQ(qm::getlist(0), 255);
}

TEST_P(DeviceTest, GetlistWritesTheListFile)
{
    auto& sim = on(GetParam());
    for (int i = 0; i < 5; ++i)
        put_file(sim, "f" + std::to_string(i) + ".dbf", std::string(i, 'x'));
    ScopedCwd cwd(folder());
    EXPECT_EQ(qm::getlist(0), 5);
    const std::string list = slurp(folder() + "/filetmp.tmp");
    ASSERT_EQ(list.size(), 120u);
    EXPECT_EQ(list.substr(96, 10), std::string("\0\0\0\4f4.dbf", 10));
    EXPECT_NE(log().find("getlist-begin:,1,"), std::string::npos);
    EXPECT_NE(log().find("getlist-end:,1,"), std::string::npos);
}

TEST_P(DeviceTest, ClockReadsAndSets)
{
    auto& sim = on(GetParam());
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().clock = "2024030509:35:12";
    }
    char date[9] = {}, time[9] = {};
    EXPECT_EQ(qm::wGetDateTime(date, time, 0, 0), 1);
    // The legacy terminal answers with its own two-digit year text.
    EXPECT_STREQ(date, GetParam() == Link::SerialLegacy ? "20130305" : "20240305");
    EXPECT_STREQ(time, "09:35:12");

    EXPECT_EQ(qm::wSetDateTime("20240305", "09:35:12", 0, 0), 1);
    std::lock_guard lock(sim.terminal().mutex());
    if (GetParam() == Link::SerialLegacy)
        EXPECT_EQ(sim.terminal().commands.back(), "setdatetime 24-03-05 09:35:12");
    else
        EXPECT_EQ(sim.terminal().clock_set, "2024030509:35:12");
}

TEST_P(DeviceTest, MachineInformationByCode)
{
    auto& sim = on(GetParam());
    put_file(sim, "a.dbf", "1");
    put_file(sim, "b.dbf", "2");
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().machine_info[2] = {7};
        sim.terminal().machine_info[5] = bytes("QM0042");
        Bytes status(172, 0);
        std::memcpy(status.data() + 72, "QM0042", 6);
        status[156] = 4;   // size 1: 4 * 16 KB
        sim.terminal().status_reply = status;
    }
    std::uint8_t out[300];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(qm::getmachinfo(0, 2, out), 1);
    std::int32_t files = 0;
    std::memcpy(&files, out, 4);
    EXPECT_EQ(files, GetParam() == Link::SerialLegacy ? 2 : 7);

    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(qm::getmachinfo(0, 5, out), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "QM0042");
    if (GetParam() == Link::SerialLegacy) {
        EXPECT_EQ(qm::getmachinfo(0, 1, out), 1);
        std::int32_t size1 = 0;
        std::memcpy(&size1, out, 4);
        EXPECT_EQ(size1, 64 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceTest, ::testing::Values(Link::SerialEsc, Link::UsbEsc, Link::SerialLegacy),
                         link_name);

class EscDeviceTest : public CommandTest, public ::testing::WithParamInterface<Link> {};

TEST_P(EscDeviceTest, FileLengthOfPresentAndMissingFile)
{
    auto& sim = on(GetParam());
    put_file(sim, "data.dbf", std::string(300, 'x'));
    std::int32_t length = -1;
    EXPECT_EQ(qm::getfilelen(0, "/tmp/some/data.dbf", &length), 1);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(qm::getfilelen(0, "none.dbf", &length), 202);
    EXPECT_EQ(length, 0);
}

// Bytes 26-31 of a deleted entry arrive as packed decimal and are stored as binary.
TEST_P(EscDeviceTest, DeletedListUnpacksItsDateBytes)
{
    auto& sim = on(GetParam());
    Bytes entry = bytes("old.dbf") + Bytes(25, 0);
    entry[20] = 0xAB;
    entry[26] = 0x12;
    entry[31] = 0x59;
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().deleted = {entry, entry};
    }
    std::uint8_t out[64] = {};
    std::int32_t count = -1;
    EXPECT_EQ(qm::getdellist(0, out, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[20], 0xAB);
    EXPECT_EQ(out[26], 12);
    EXPECT_EQ(out[63], 59);
    EXPECT_EQ(qm::link_state().read_handle, qm::kNoHandle);
}

std::vector<int> percents;
void record_percent(int p) { percents.push_back(p); }

TEST_P(EscDeviceTest, RestoreReportsItsStepsOrIsRefused)
{
    auto& sim = on(GetParam());
    percents.clear();
    qm::set_progress(1, reinterpret_cast<void*>(&record_percent));
    EXPECT_EQ(qm::restore_file(0, 0x0102), 1);
    EXPECT_EQ(percents, (std::vector<int>{0, 25, 50, 75, 100}));
    EXPECT_EQ(qm::link_state().read_handle, qm::kNoHandle);
    EXPECT_FALSE(qm::transfer_running());
    if (GetParam() == Link::SerialEsc) {
        EXPECT_EQ(after(to_terminal(sim), bytes({0x1B, 'n'}), 2), bytes({0x01, 0x02}));
    }
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().faults.counters["n.refuse"] = 1;
    }
    EXPECT_EQ(qm::restore_file(0, 3), 115);
}

TEST_P(EscDeviceTest, GorunSendsItsLetterOnly)
{
    auto& sim = on(GetParam());
    EXPECT_EQ(qm::gorun(0), 1);
    if (GetParam() == Link::SerialEsc) {
        ASSERT_TRUE(eventually([&] { return to_terminal(sim).size() >= 2 && to_terminal(sim).back() == 'b'; }));
        EXPECT_EQ(after(to_terminal(sim), bytes({0x1B}), 1), bytes("b"));
    } else {
        ASSERT_TRUE(eventually([&] { return !usb_to_terminal(sim).empty() && usb_to_terminal(sim).back() == bytes("b"); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, EscDeviceTest, ::testing::Values(Link::SerialEsc, Link::UsbEsc), link_name);

// What follows ESC and the letter on the serial line, command by command.
TEST_F(CommandTest, SerialCommandBytes)
{
    auto& sim = on_com(1);
    put_file(sim, "data.dbf", "xyz");
    std::uint8_t out[300];
    std::int32_t length = 0;
    char date[9], time[9];
    struct Case {
        const char* name;
        std::function<int()> call;
        Bytes command;
        Bytes sent;
    };
    const Case cases[] = {
        {"file length", [&] { return qm::getfilelen(0, "dir/data.dbf", &length); }, bytes({0x1B, 0x5C}),
         bytes("data.dbf") + Bytes(10, 0) + bytes({0xF4})},
        {"machine information", [&] { return qm::getmachinfo(0, 3, out); }, bytes({0x1B, 'k'}), bytes({3, 0})},
        {"clock set", [&] { return qm::wSetDateTime("20240305", "09:35:12", 0, 0); }, bytes({0x1B, 'h'}),
         bytes("2024030509:35:12") + bytes({0x38})},
        {"clock read", [&] { return qm::wGetDateTime(date, time, 0, 0); }, bytes({0x1B, 'g'}), {}},
    };
    for (const auto& c : cases) {
        sim.terminal().clear_records();
        EXPECT_EQ(c.call(), 1) << c.name;
        EXPECT_EQ(after(to_terminal(sim), c.command, 32), c.sent) << c.name;
    }
    EXPECT_EQ(length, 3);
}

TEST_F(CommandTest, DeletedListOfALegacyTerminalIsEmpty)
{
    auto& sim = on(Link::SerialLegacy);
    std::uint8_t out[32] = {};
    std::int32_t count = 9;
    EXPECT_EQ(qm::getdellist(0, out, &count), 1);
    EXPECT_EQ(count, 0);
    std::lock_guard lock(sim.terminal().mutex());
    EXPECT_TRUE(sim.terminal().commands.empty());
}

TEST_F(CommandTest, EraseFlashSendsAddressCountAndSum)
{
    auto& sim = on_com(1);
    EXPECT_EQ(qm::erase_flash(1, 0x30000, 2), 1);
    EXPECT_EQ(after(to_terminal(sim), bytes({0x1B, 0x60}), 5), bytes({0x03, 0x00, 0x00, 0x02, 0x05}));
}

TEST_F(CommandTest, NoTerminal)
{
    ScopedCwd cwd(folder());
    std::int32_t n = 0;
    std::uint8_t buf[64];
    char date[9], time[9];
    EXPECT_EQ(qm::deletefile(0, "a"), 119);
    EXPECT_EQ(qm::getlistbuf(0, buf, &n), 119);
    EXPECT_EQ(qm::getmachinfo(0, 2, buf), 119);
    EXPECT_EQ(qm::getlist(0), -1);
    EXPECT_FALSE(exists(folder() + "/filetmp.tmp"));
    EXPECT_EQ(qm::erase_flash(1, 0, 0), 299);
    // Neither vendor library is there either.
    EXPECT_EQ(qm::wGetDateTime(date, time, 0, 0), -2);
    EXPECT_EQ(qm::wSetDateTime("20240305", "09:35:12", 0, 0), -2);
}

// The state query: a found terminal answers with its port; otherwise by the code asked.
TEST_F(CommandTest, StateQueryByCode)
{
    EXPECT_EQ(qm::hs_state(6), 105);
    EXPECT_EQ(qm::hs_state(7), 115);
    EXPECT_EQ(qm::hs_state(2), 119);
    EXPECT_EQ(qm::hs_state(5), 119);
    EXPECT_EQ(qm::hs_state(0), 299);
    const std::string lines = log();
    for (const char* line : {"hs_state-init,6,", "hs_state-6,105,", "hs_state-default,115,", "hs_state-1-4,119,",
                             "hs_state-5,119,", "hs_state-0,299,"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;

    on_com(3);
    qm::link_state().current_port = 1;
    EXPECT_EQ(qm::hs_state(3), 3);
    EXPECT_EQ(qm::link_state().current_port, 3);
    EXPECT_EQ(qm::hs_state(6), 105);
}

TEST_F(CommandTest, StateQueryFindsUsbAndSendsEscKOnTheCurrentPort)
{
    auto& sim = on_com(1);
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().faults.silent = true;   // found by nobody, but the port opens
    }
    EXPECT_EQ(qm::hs_state(0), 111);
    EXPECT_TRUE(eventually([&] { return after(to_terminal(sim), bytes({0x1B}), 1) == bytes("K"); }));
    EXPECT_NE(log().find("hs_state-0,111,"), std::string::npos);
    on_usb();
    EXPECT_EQ(qm::hs_state(5), 255);
    EXPECT_EQ(qm::link_state().current_port, 255);
}

} // namespace
} // namespace qmtest
