// The clock commands hand over to the other vendors' libraries when no terminal of ours is
// there: NOLV350 when it registers the link, else ruvo for links below 15.
#include "commands_fixture.h"

#include "handheld/core/device_commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qmtest {
namespace {

namespace fs = std::filesystem;

class VendorClockTest : public VendorTest {};

TEST_F(VendorClockTest, Nolv350ThatRegistersTheLinkGetsTheCall)
{
    install({"NOLV350", "ruvo"});
    answer("NOLV350", "wGetDateTime", 7);
    char date[9] = {}, time[9] = {};
    EXPECT_EQ(qm::wGetDateTime(date, time, 3, 9), 7);
    EXPECT_STREQ(date, "20240305");
    EXPECT_STREQ(time, "09:35:12");
    EXPECT_EQ(qm::wSetDateTime("20240306", "10:00:00", 3, 9), 0);
    EXPECT_EQ(calls(), "NOLV350 wRegister 3 9\nNOLV350 wGetDateTime 3 9\n"
                       "NOLV350 wRegister 3 9\nNOLV350 wSetDateTime 20240306 10:00:00 3 9\n");
}

TEST_F(VendorClockTest, RuvoOnlyForLinksBelowFifteen)
{
    install({"NOLV350", "ruvo"});
    answer("NOLV350", "wRegister", 1);
    answer("ruvo", "wSetDateTime", 4);
    EXPECT_EQ(qm::wSetDateTime("20240305", "09:35:12", 14, 2), 4);
    EXPECT_EQ(qm::wSetDateTime("20240305", "09:35:12", 15, 2), -2);
    EXPECT_EQ(calls(), "NOLV350 wRegister 14 2\nruvo HTTest 14 2\nruvo wSetDateTime 20240305 09:35:12 14 2\n"
                       "NOLV350 wRegister 15 2\n");
    // ruvo's test failing too: nobody answers.
    answer("ruvo", "HTTest", -1);
    char date[9], time[9];
    EXPECT_EQ(qm::wGetDateTime(date, time, 1, 1), -2);
}

// Through the shared library: found on the loader's path, never in the current directory,
// and a vendor library without its own entry point never reaches ours of the same name.
TEST_F(VendorClockTest, SharedLibraryLooksOnTheLoaderPathOnly)
{
    // A call that went round into our own export would never end: it is cut off.
    const std::string call =
        "QM_FAKE_NOLV350_INSTALLED=1 QM5100_PORTS= QM5100_USB_SIM= timeout 20 '" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' wGetDateTime 3 9";
    EXPECT_EQ(runCommand("LD_LIBRARY_PATH='" QM_FAKE_VENDOR_DIR "/full' " + call), "0\n20240305\n09:35:12\n");
    // The linked fake has wRegister only, and needs libqm5100.so, which exports wGetDateTime.
    EXPECT_EQ(runCommand("LD_LIBRARY_PATH='" QM_FAKE_VENDOR_DIR "/linked:" + fs::path(QM_LIBRARY_PATH).parent_path().string() +
                  "' " + call),
              "-2\n\n\n");
    EXPECT_EQ(calls(), "NOLV350 wRegister 3 9\nNOLV350 wGetDateTime 3 9\nNOLV350 wRegister 3 9\n");
    install({"NOLV350"});
    EXPECT_EQ(runCommand("cd '" + folder() + "' && " + call), "-2\n\n\n");
}

} // namespace
} // namespace qmtest
