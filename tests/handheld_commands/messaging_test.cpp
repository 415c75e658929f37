// The messaging entry points: own terminal, NOLV350's terminal, log lines.
#include "commands_fixture.h"

#include "handheld/core/messaging.h"

#include <cstring>

namespace qmtest {
namespace {

class MessagingTest : public VendorTest {};

TEST_F(MessagingTest, CominitAndCheck)
{
    EXPECT_EQ(qm::cominit(1, 2), 0);
    EXPECT_EQ(log().rfind("cominit,0,", 0), 0u);
    EXPECT_EQ(qm::wCheck(0, (folder() + "/check.txt").c_str(), 0, 0, 0, 0), 0);
    EXPECT_EQ(slurp(folder() + "/check.txt"), "Unknown");
}

TEST_F(MessagingTest, SendOnOwnTerminal)
{
    auto& sim = on_com(1);
    spit(folder() + "/a.dbf", "A");
    EXPECT_EQ(qm::wSend((folder() + "/a.dbf").c_str(), nullptr, "", nullptr, "M1", 0, 3, 9, 1, 0), 0);
    EXPECT_TRUE(has_file(sim, "a.dbf"));
    const std::string lines = log();
    EXPECT_NE(lines.find("wSend: Adbf-" + folder() + "/a.dbf,Bdbf-,Mid-,Mess-,MacNO-M1;Mac_Type:1,1,"),
              std::string::npos);
    EXPECT_NE(lines.find("\nwsend,1,"), std::string::npos);
    // Finish mode 1 then pokes the terminal.
    EXPECT_NE(lines.find("hs_state-init,0,"), std::string::npos);

    // Without a Mid file wSendp answers with the port value.
    EXPECT_EQ(qm::wSendp(nullptr, nullptr, "", 0, 0, 7, 0, 0), 7);
    spit(folder() + "/mid.dbf", "M");
    EXPECT_EQ(qm::wSendp((folder() + "/mid.dbf").c_str(), nullptr, "", 0, 0, 7, 0, 0), 1);
    EXPECT_EQ(qm::wSendp((folder() + "/none.dbf").c_str(), nullptr, "", 0, 0, 7, 0, 0), 0);
}

TEST_F(MessagingTest, ReceiveStopsAtTheFirstFailedUpload)
{
    auto& sim = on_usb();
    put_file(sim, "a.dbf", "A");
    put_file(sim, "m.dbf", "M");
    const std::string a = folder() + "/a.dbf", b = folder() + "/b.dbf", m = folder() + "/m.dbf";
    const int r = qm::wReceive(a.c_str(), b.c_str(), m.c_str(), "", 0, 0, 1, 0, 0);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, 1);
    EXPECT_EQ(slurp(a), "A");
    EXPECT_FALSE(exists(m));
    const std::string lines = log();
    EXPECT_NE(lines.find("wreceiveA,1,"), std::string::npos);
    EXPECT_NE(lines.find("wreceiveB," + std::to_string(r) + ","), std::string::npos);
    EXPECT_EQ(lines.find("wreceiveM"), std::string::npos);
    EXPECT_EQ(qm::wReceive(a.c_str(), nullptr, m.c_str(), "", 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(slurp(m), "M");
}

TEST_F(MessagingTest, LastErrorMsgAndMachineNumberOnUsb)
{
    auto& sim = on_usb();
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().machine_info[5] = bytes("QM0042");
    }
    char text[8];
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(qm::LastErrorMsg(text, 5, 0, 0), 0);
    EXPECT_EQ(std::string(text, 8), "Operazzz");
    EXPECT_EQ(qm::Rece_no((folder() + "/no.txt").c_str(), 0, 0, 0), 0);
    EXPECT_EQ(slurp(folder() + "/no.txt"), "QM0042");
    EXPECT_EQ(qm::wRegister(0, 0), 0);
    EXPECT_EQ(qm::wOnlineno(0, 0, 0, 0), 0);
    EXPECT_NE(log().find("wregister,0,"), std::string::npos);
    EXPECT_NE(log().find("wonlineno,0,"), std::string::npos);
}

TEST_F(MessagingTest, ForwardedToNolv350WhenItsTerminalIsThere)
{
    // Library missing: nothing to forward to, our own path meets no terminal.
    EXPECT_EQ(qm::txtdbf(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(qm::wSend("a.dbf", nullptr, nullptr, nullptr, "M", 0, 3, 9, 0, 0), 0);
    EXPECT_NE(log().find("wsend,119,"), std::string::npos);

    install({"NOLV350"});
    answer("NOLV350", "wSend", 5);
    answer("NOLV350", "txtdbf", 6);
    EXPECT_EQ(qm::wSend("a.dbf", nullptr, nullptr, nullptr, "M", 11, 3, 9, 2, 12), 5);
    EXPECT_EQ(qm::txtdbf(1, 2, 3, 4, 5), 6);
    EXPECT_EQ(calls(), "NOLV350 wRegister 3 9\nNOLV350 wSend a.dbf M 11 3 9 2 12\nNOLV350 txtdbf 1 2 3 4 5\n");
    EXPECT_NE(log().find(";Mac_Type:2,2,"), std::string::npos);
}

// A line longer than its buffer is cut, never written past.
TEST_F(MessagingTest, LongArgumentsAreCutInTheLog)
{
    const std::string long_path(400, 'p');
    EXPECT_EQ(qm::wSend(long_path.c_str(), long_path.c_str(), nullptr, nullptr, "", 0, 0, 0, 0, 0), 0);
    const std::string lines = log();
    const auto at = lines.find("wSend: Adbf-");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(lines.substr(at, 254), "wSend: Adbf-" + std::string(242, 'p'));
    EXPECT_EQ(lines.substr(at + 254, 3), ",1,");   // our own path: no terminal, no NOLV350
}

} // namespace
} // namespace qmtest
