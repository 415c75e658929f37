// Entry points of the other vendors' libraries, served by our terminal or handed over, and
// the own file-list, machine-number and clock wrappers.
#include "commands_fixture.h"

#include "handheld/core/compat.h"
#include "handheld/core/question.h"

#include <cstring>

namespace qmtest {
namespace {

class CompatTest : public VendorTest {
protected:
    void TearDown() override
    {
        qm::set_question_asker(nullptr);
        VendorTest::TearDown();
    }
    void set_clock(qmsim::Simulator& sim, const std::string& clock)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().clock = clock;
    }
    void set_number(qmsim::Simulator& sim, const std::string& number)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().machine_info[5] = bytes(number);
    }
};

TEST(ErrorString, Texts)
{
    struct Case {
        int code;
        std::string text;
    };
    for (const auto& c : {Case{0, "SUCCESS"}, Case{-10, "EXTERNAL FILE OPEND"}, Case{-16, "PLEASE INPUT THE FILENAME"},
                          Case{-17, "LOCATE FAIL: Ruvo.dll(OLD pw17dll.dll)"},
                          Case{17, "LOCATE FAIL: Ruvo.dll(OLD pw17dll.dll)"},
                          Case{5, "ERROR NO DEFINE\xA3\xAC" "ERR CODE: 5"}, Case{-18, "ERROR NO DEFINE\xA3\xAC" "ERR CODE: -18"}})
        EXPECT_EQ(qm::error_string(c.code), c.text) << c.code;
}

// lib7410 missing: our terminal answers, reading and setting its clock through RTC records.
TEST_F(CompatTest, DeviceFamilyClockOnOwnTerminal)
{
    auto& sim = on_com(1);
    set_clock(sim, "2024030509:35:12");
    std::uint8_t rtc[8] = {};
    EXPECT_EQ(qm::GetDevRTC(rtc), 0);
    EXPECT_EQ(Bytes(rtc, rtc + 8), bytes({20, 24, 3, 5, 0, 9, 35, 12}));
    const std::uint8_t set[8] = {0xE8, 0x07, 0x03, 0x05, 0x00, 0x09, 0x23, 0x0C};
    EXPECT_EQ(qm::SetDevRTC(set), 0);
    std::lock_guard lock(sim.terminal().mutex());
    EXPECT_EQ(sim.terminal().clock_set, "2024030509:35:12");
}

TEST_F(CompatTest, DeviceFamilyFilesOnOwnTerminal)
{
    auto& sim = on_com(1);
    for (int i = 0; i < 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.dbf", i);
        put_file(sim, name, std::string(std::size_t(i) + 256, 'x'));
    }
    std::uint8_t info[1024];
    std::memset(info, 0xEE, sizeof info);
    EXPECT_EQ(qm::GetFileInfo(0, 20, info), 0);
    EXPECT_EQ(Bytes(info, info + 32), bytes({0x55, 0xAA, 0, 0}) + bytes("f20.dbf") + Bytes(17, 0) +
                                          bytes({20, 1, 0, 0}));
    EXPECT_EQ(info[4 * 64 + 6], '4');
    EXPECT_EQ(Bytes(info + 5 * 64, info + 1024), Bytes(1024 - 5 * 64, 0));

    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().machine_info[2] = {25};
    }
    std::int32_t count = -1;
    EXPECT_EQ(qm::GetFileNum(0, &count), 0);
    EXPECT_EQ(count, 25);

    spit(folder() + "/src.dbf", "SOURCE");
    EXPECT_EQ(qm::PCFileCopyToDev(0, (folder() + "/src.dbf").c_str(), "dev.dbf", 0, 0), 0);
    EXPECT_EQ(slurp(folder() + "/dev.dbf"), "SOURCE");
    EXPECT_TRUE(has_file(sim, "dev.dbf"));
    EXPECT_EQ(qm::DevFileCopyToPC(0, "f03.dbf", (folder() + "/back.dbf").c_str(), 0, 0), 0);
    EXPECT_EQ(slurp(folder() + "/back.dbf"), std::string(259, 'x'));
    EXPECT_EQ(qm::DevFileCopyToPC(0, "f03.dbf", "", 0, 0), 0);

    EXPECT_EQ(qm::FormatDevDisk(0, 0, 0, 0), 0);
    std::lock_guard lock(sim.terminal().mutex());
    EXPECT_TRUE(sim.terminal().files.empty());
}

// GetDevNum: the vendor's answer (-9 when missing) unless our terminal has a number of two
// characters or more.
TEST_F(CompatTest, DeviceFamilyNumberAndInfo)
{
    auto& sim = on_usb();
    set_number(sim, "7");
    EXPECT_EQ(qm::GetDevNum(), -9);
    set_number(sim, "17");
    EXPECT_EQ(qm::GetDevNum(), 1);
    char version[8];
    std::memset(version, 'z', sizeof version);
    std::int32_t machine = -1, version_number = -1;
    EXPECT_EQ(qm::GetDevInfo(version, &machine, &version_number), 0);
    EXPECT_STREQ(version, "Q5R15B");
    EXPECT_EQ(machine, 017);
    EXPECT_EQ(version_number, '5' * 65536 + 'B');
}

TEST_F(CompatTest, DeviceFamilyForwardsWhenTheOtherTerminalIsThere)
{
    install({"7410"});
    answer("7410", "GetDevNum", 2);
    answer("7410", "SetDevInstance", -4);
    EXPECT_EQ(qm::GetDevNum(), 2);
    EXPECT_EQ(qm::SetDevInstance(5), -4);
    std::int32_t count = 0;
    EXPECT_EQ(qm::GetFileNum(77, &count), 0);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(calls(), "7410 GetDevNum\n7410 GetDevNum\n7410 SetDevInstance 5\n7410 GetDevNum\n7410 GetFileNum 77\n");
    // Its terminal gone (GetDevNum 0): our own path, here without a terminal.
    answer("7410", "GetDevNum", 0);
    EXPECT_EQ(qm::SetDevInstance(5), 0);
    EXPECT_EQ(qm::GetFileNum(0, &count), 119);
}

TEST_F(CompatTest, FileExchangeFamilyOnOwnTerminal)
{
    auto& sim = on_usb();
    set_number(sim, " 12345 ");
    EXPECT_EQ(qm::GetHtSN(0, 0), 12345);
    EXPECT_EQ(qm::HTTest(0, 0), 0);
    // The PC file goes under its own name, whatever terminal name is given.
    spit(folder() + "/put.dbf", "PUT");
    EXPECT_EQ(qm::ExFPut((folder() + "/put.dbf").c_str(), "other.dbf", 1, 9600, 0), 0);
    EXPECT_TRUE(has_file(sim, "put.dbf"));
    EXPECT_EQ(qm::ExFGet((folder() + "/got.dbf").c_str(), "put.dbf", 1, 9600, 0), 0);
    EXPECT_EQ(slurp(folder() + "/got.dbf"), "PUT");
    EXPECT_EQ(qm::ExFGet((folder() + "/none.dbf").c_str(), "missing.dbf", 1, 9600, 0), -13);
}

TEST_F(CompatTest, FileExchangeFamilyForwardsWithoutOwnTerminal)
{
    EXPECT_EQ(qm::GetHtSN(1, 2), -17);
    install({"ruvo"});
    answer("ruvo", "GetHtSN", 31);
    answer("ruvo", "ExFPut", -3);
    EXPECT_EQ(qm::GetHtSN(1, 2), 31);
    EXPECT_EQ(qm::ExFPut("a.dbf", "b.dbf", 3, 19200, 0), -3);
    EXPECT_EQ(qm::HTTest(1, 2), 0);
    EXPECT_EQ(calls(), "ruvo GetHtSN 1 2\nruvo ExFPut a.dbf b.dbf 3 19200 0\nruvo HTTest 1 2\n");
    EXPECT_NE(log().find("hs_state-5,119,"), std::string::npos);
}

TEST_F(CompatTest, MachineNumberAndClockWrappers)
{
    EXPECT_EQ(qm::GetHcNum(nullptr), 999);
    char number[21] = {}, date[11] = {}, time[9] = {};
    EXPECT_EQ(qm::GetHcNum(number), 1);
    EXPECT_EQ(qm::GetDateTime(date, time), 1);
    EXPECT_EQ(qm::SetDateTime("2024-03-05", "09:35:12"), 1);

    auto& sim = on_usb();
    set_number(sim, "QM0042");
    set_clock(sim, "2024030509:35:12");
    EXPECT_EQ(qm::GetHcNum(number), 0);
    EXPECT_STREQ(number, "QM0042");
    EXPECT_EQ(qm::GetDateTime(date, time), 0);
    EXPECT_STREQ(date, "2024-03-05");
    EXPECT_STREQ(time, "09:35:12");
    EXPECT_EQ(qm::SetDateTime("2024/03/06", "10:00:00"), 0);
    std::lock_guard lock(sim.terminal().mutex());
    EXPECT_EQ(sim.terminal().clock_set, "2024030610:00:00");
}

std::vector<std::string> questions;
bool answer_no(const char* caption, const char* text)
{
    questions.push_back(std::string(caption) + "|" + text);
    return false;
}
bool answer_yes(const char* caption, const char* text)
{
    questions.push_back(std::string(caption) + "|" + text);
    return true;
}

// Files go in list order; an entry without a folder takes the last folder named.
TEST_F(CompatTest, SendFileToHcSendsInOrderWithTheFolderCarriedOver)
{
    auto& sim = on_com(1);
    const std::string dir = folder() + "/dbf";
    std::filesystem::create_directory(dir);
    spit(dir + "/a.dbf", "A");
    spit(dir + "/b.dbf", "B");
    EXPECT_EQ(qm::SendFileToHc(nullptr, nullptr, "1"), 999);
    EXPECT_EQ(qm::SendFileToHc("abc", nullptr, "1"), 0);
    EXPECT_EQ(log().find("downfile"), std::string::npos);
    EXPECT_EQ(qm::SendFileToHc((dir + "/a.dbf;b.dbf;").c_str(), nullptr, "1"), 0);
    const std::string lines = log();
    const auto a = lines.find("downfile-usb:" + dir + "/a.dbf,");
    const auto b = lines.find("downfile-usb:" + dir + "/b.dbf,");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_TRUE(has_file(sim, "a.dbf"));
    EXPECT_TRUE(has_file(sim, "b.dbf"));
    EXPECT_EQ(qm::SendFileToHc((dir + "/a.dbf").c_str(), (dir + "/c.dbf").c_str(), "1"), 4);
}

TEST_F(CompatTest, SendFileToHcOverwriteModes)
{
    auto& sim = on_com(1);
    spit(folder() + "/a.dbf", "NEW");
    const std::string list = folder() + "/a.dbf";
    auto terminal_copy = [&] {
        std::lock_guard lock(sim.terminal().mutex());
        auto it = sim.terminal().files.find("a.dbf");
        return it == sim.terminal().files.end() ? std::string("-") : std::string(it->second.begin(), it->second.end());
    };
    // A listed name that merely contains the file's name does not count as the file.
    put_file(sim, "data.dbf", "OTHER");
    EXPECT_EQ(qm::SendFileToHc(list.c_str(), nullptr, "0"), 0);
    EXPECT_EQ(terminal_copy(), "NEW");

    struct Case {
        const char* mode;
        bool (*asker)(const char*, const char*);
        std::string after;
        int asked;
    };
    for (const auto& c : {Case{"0", nullptr, "OLD", 0}, Case{"2", &answer_no, "OLD", 1},
                          Case{"2", &answer_yes, "NEW", 1}, Case{"1", nullptr, "NEW", 0}, Case{"", nullptr, "NEW", 0}}) {
        put_file(sim, "a.dbf", "OLD");
        questions.clear();
        qm::set_question_asker(c.asker);
        EXPECT_EQ(qm::SendFileToHc(list.c_str(), nullptr, c.mode), 0) << c.mode;
        EXPECT_EQ(terminal_copy(), c.after) << c.mode;
        ASSERT_EQ(int(questions.size()), c.asked) << c.mode;
        if (c.asked) {
            EXPECT_EQ(questions[0], "Downfile|是否要覆盖该文件: a.dbf");
        }
    }
}

TEST_F(CompatTest, SendFileToPcTargets)
{
    auto& sim = on_com(1);
    put_file(sim, "x.dbf", "X");
    put_file(sim, "y.dbf", "Y");
    const std::string dir = folder() + "/in";
    std::filesystem::create_directory(dir);
    EXPECT_EQ(qm::SendFileToPc(nullptr, nullptr, "1"), 999);
    // The first name goes to the target given, the second into that target's folder.
    EXPECT_EQ(qm::SendFileToPc("X.DBF;y.dbf", (dir + "/first.dbf").c_str(), "1"), 0);
    EXPECT_EQ(slurp(dir + "/first.dbf"), "X");
    EXPECT_EQ(slurp(dir + "/y.dbf"), "Y");
    // Without targets, files land in the library's folder; an existing one is kept in mode 0.
    spit(folder() + "/x.dbf", "KEEP");
    EXPECT_EQ(qm::SendFileToPc("x.dbf;", nullptr, "0"), 0);
    EXPECT_EQ(slurp(folder() + "/x.dbf"), "KEEP");
    qm::set_question_asker(&answer_no);
    questions.clear();
    EXPECT_EQ(qm::SendFileToPc("x.dbf;", nullptr, "2"), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"Upfile|是否要覆盖该文件: x.dbf"});
}

} // namespace
} // namespace qmtest
