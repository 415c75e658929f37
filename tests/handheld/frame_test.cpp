// The library frame: result-code texts, the outcome log, progress modes, per-thread records.
#include "link_fixture.h"

#include "handheld/core/path_helpers.h"
#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/entry/progress_window.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <fstream>
#include <sstream>
#include <thread>

namespace qmtest {
namespace {

struct Row {
    int code;
    const char* text;
    int success;
    int completed;
};

// The published table, typed from the library's documentation; a changed text or flag breaks callers.
const Row kTable[] = {
    {1, "Operate Completed", 1, 1},          {101, "Invaid Datas", 0, 1},
    {112, "COMM Error", 0, 0},               {106, "Upload DBF Completed", 1, 1},
    {107, "Download DBF Completed", 1, 1},   {108, "Open file error", 0, 1},
    {110, "COMM Transmit Error", 0, 0},      {202, "Transmit Error", 0, 0},
    {111, "Transmit Completed", 1, 1},       {113, "Overstep the MSIZE(64K)", 0, 1},
    {114, "Invalid File Size ", 0, 1},       {115, "Invalid data", 0, 1},
    {116, "Download Program Completed", 1, 1}, {117, "Delete DBF Completed", 1, 1},
    {120, "Communication TimeOut", 0, 0},    {201, "Communication Time Out", 0, 0},
    {119, "Communication Time Out", 0, 0},   {122, "Download PSW Completed", 1, 1},
    {123, "file formats error", 0, 1},       {124, "init COM error", 0, 0},
    {299, "init COM error", 0, 0},           {300, "bbug connect unsuccessfully", 0, 0},
    {301, "bbug set baud rate unsuccessfully", 0, 0}, {109, "Allocate MEM error", 0, 1},
    {203, "Open file error", 0, 1},          {205, "Retry error", 0, 0},
    {302, "Hand Computer INUSE", 0, 0},      {303, "Device' Drivers not found", 0, 0},
    {304, "Hand Computer WRITE ERROR", 0, 0}, {305, "Hand Computer READ ERROR", 0, 0},
};

// Every code gives its own text and flags; an unknown code the "not defined" text.
TEST(ResultCodes, GetErrmsgGivesEveryRowAndTheUnknownText)
{
    int rows = 0;
    qm::result_rows(&rows);
    EXPECT_EQ(rows, 30);
    for (const Row& r : kTable) {
        char text[64] = "garbage";
        int completed = -1;
        EXPECT_EQ(qm::get_errmsg(r.code, text, &completed), r.success) << r.code;
        EXPECT_STREQ(text, r.text) << r.code;
        EXPECT_EQ(completed, r.completed) << r.code;
    }
    char text[64];
    int completed = 7;
    EXPECT_EQ(qm::get_errmsg(999, text, &completed), 0);
    EXPECT_STREQ(text, "ERROR NO DEFINE, CODE:999");
    EXPECT_EQ(completed, 0);
    // The longest text fits the documented 34 bytes.
    char small[34];
    qm::get_errmsg(-2147483647 - 1, small, nullptr);
    EXPECT_STREQ(small, "ERROR NO DEFINE, CODE:-2147483648");
    // Null pointers: only the success flag.
    EXPECT_EQ(qm::get_errmsg(111, nullptr, nullptr), 1);
    EXPECT_EQ(qm::get_errmsg(119, nullptr, nullptr), 0);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FrameTest : public LinkTest {};

// A log line carries tag, code, text, time and date without leading zeros, LF only, appended.
TEST_F(FrameTest, LogLineUnderAFixedClock)
{
    qm::set_log_clock([] {
        std::tm t{};
        t.tm_year = 2009 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 3;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 7;
        return t;
    });
    EXPECT_EQ(qm::log_result("upfile", 1), 1);
    EXPECT_EQ(qm::log_result("openport-cominit", 299), 0);
    EXPECT_EQ(qm::log_result("port", 3), 0);   // a plain number logged under a tag
    qm::set_log_clock(nullptr);
    EXPECT_EQ(read_file(folder() + "/QXERR.DAT"),
              "upfile,1,Operate Completed,9:5:7,2009:3:3\n"
              "openport-cominit,299,init COM error,9:5:7,2009:3:3\n"
              "port,3,ERROR NO DEFINE, CODE:3,9:5:7,2009:3:3\n");
    EXPECT_EQ(qm::link_state().last_result, 3);
}

// A log that cannot be written is skipped; the outcome still comes back.
TEST_F(FrameTest, UnwritableLogIsSkipped)
{
    qm::set_module_directory(folder() + "/missing/folder");
    EXPECT_EQ(qm::log_result("x", 111), 1);
}

// A thread started later gets its own record with port 1 and 38400 baud.
TEST_F(FrameTest, FreshThreadStartsWithTheDefaults)
{
    qm::link_state().current_port = 7;
    qm::link_state().current_baud = 115200;
    qm::protocol_state().protocol_mode = 255;
    qm::ThreadLinkState seen;
    int mode = -1;
    std::thread([&] {
        seen = qm::link_state();
        mode = qm::protocol_state().protocol_mode;
    }).join();
    EXPECT_EQ(seen.current_port, 1);
    EXPECT_EQ(seen.current_baud, 38400);
    EXPECT_EQ(seen.read_handle, 0);
    EXPECT_EQ(seen.write_handle, 0);
    EXPECT_EQ(seen.progress_mode, 0);
    EXPECT_EQ(seen.last_result, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(qm::link_state().current_port, 7);
}

std::vector<int> g_percentages;
void record_percent(int p)
{
    g_percentages.push_back(p);
}
std::vector<std::array<std::intptr_t, 3>> g_messages;
void record_message(std::uint32_t msg, std::intptr_t a, std::intptr_t b)
{
    g_messages.push_back({static_cast<std::intptr_t>(msg), a, b});
}

// Callback and message modes report 0 at the start and each percentage given.
TEST_F(FrameTest, ProgressCallbackAndMessageModes)
{
    g_percentages.clear();
    EXPECT_EQ(qm::set_progress(1, reinterpret_cast<void*>(&record_percent)), 1);
    auto& rec = qm::link_state();
    qm::progress_begin(rec, "Downloading File: a");
    qm::progress_update(rec, 40);
    qm::progress_update(rec, 100);
    qm::progress_end(rec);
    EXPECT_EQ(g_percentages, (std::vector<int>{0, 40, 100}));
    EXPECT_EQ(rec.progress_mode, 1);

    g_messages.clear();
    std::int32_t id = qm::set_progress(3, reinterpret_cast<void*>(&record_message));
    EXPECT_GE(id, 0xC000);
    // The message is named after the thread id: the same thread registers the same id.
    EXPECT_EQ(qm::set_progress(3, reinterpret_cast<void*>(&record_message)), id);
    qm::progress_begin(rec, nullptr);
    qm::progress_update(rec, 55);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], (std::array<std::intptr_t, 3>{id, 0, 0}));
    EXPECT_EQ(g_messages[1], (std::array<std::intptr_t, 3>{id, 55, 0}));

    // Mode 1 without a callback, or an unknown mode: no progress, mode back to 0.
    qm::set_progress(1, nullptr);
    qm::progress_begin(rec, nullptr);
    EXPECT_EQ(rec.progress_mode, 0);
    qm::set_progress(9, nullptr);
    qm::ThreadLinkState copy = rec;
    qm::progress_begin(rec, nullptr);
    EXPECT_EQ(rec.progress_mode, 0);
    EXPECT_EQ(copy.progress_mode, 9);
}

// Mode 0 consults AutoShow: missing ini shows the own window; AutoShow=0 shows nothing.
TEST_F(FrameTest, ProgressWindowFollowsAutoShow)
{
    qm::install_progress_window();
    auto& rec = qm::link_state();
    qm::progress_begin(rec, "Downloading File: data.dbf");
    ASSERT_EQ(rec.progress_mode, 2);
    ASSERT_NE(rec.progress_window, nullptr);
    auto* dlg = static_cast<QDialog*>(rec.progress_window);
    EXPECT_EQ(dlg->windowTitle(), "Downloading File: data.dbf");
    EXPECT_EQ(dlg->findChild<QLabel*>("1001")->text(), "Please Wait...");
    qm::progress_update(rec, 37);
    EXPECT_EQ(dlg->findChild<QProgressBar*>("1000")->value(), 37);
    EXPECT_EQ(dlg->findChild<QLabel*>("1001")->text(), "The Progress: 37%");
    dlg->grab().save(QString::fromStdString(folder() + "/progress.png"));
    qm::progress_end(rec);
    EXPECT_EQ(rec.progress_window, nullptr);
    EXPECT_EQ(rec.progress_mode, 2);   // stays chosen for the thread

    rec.progress_mode = 0;
    std::ofstream(folder() + "/QM5100.ini") << "[ProgressBar]\r\nAutoShow=0\r\n";
    qm::progress_begin(rec, "x");
    EXPECT_EQ(rec.progress_mode, 0);
    EXPECT_EQ(rec.progress_window, nullptr);
}

// Guards against the progress window staying black during a transfer (painted but never
// exposed, so nothing reached the screen): with no event handled by the caller in between, what
// the screen holds of the window is the window with its label and bar at the value set.
TEST_F(FrameTest, ProgressWindowReachesTheScreenDuringTheTransfer)
{
    qm::install_progress_window();
    auto& rec = qm::link_state();
    qm::progress_begin(rec, "Uploading file list");
    ASSERT_NE(rec.progress_window, nullptr);
    auto* dlg = static_cast<QDialog*>(rec.progress_window);
    for (int percent : {40, 100}) {
        qm::progress_update(rec, percent);
        EXPECT_EQ(dlg->findChild<QProgressBar*>("1000")->value(), percent);
        EXPECT_EQ(dlg->findChild<QLabel*>("1001")->text(), QStringLiteral("The Progress: %1%").arg(percent));
        const QImage onScreen = dlg->screen()->grabWindow(dlg->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(onScreen.isNull()) << percent;
        EXPECT_TRUE(onScreen == drawn) << percent << "% is not on the screen";
    }
    qm::progress_end(rec);
}

// Without an application on the calling thread the window cannot be made: no progress.
TEST_F(FrameTest, ProgressWindowOffTheApplicationThreadFallsBackToNone)
{
    qm::install_progress_window();
    int mode = -1;
    std::thread([&] {
        qm::set_module_directory(folder());
        auto& rec = qm::link_state();
        qm::progress_begin(rec, "x");
        mode = rec.progress_mode;
    }).join();
    EXPECT_EQ(mode, 0);
}

TEST(PathHelpers, SplitTrimAndDirectory)
{
    auto s = qm::split_path("C:\\Data\\READ.Dwn");
    EXPECT_EQ(s.name, "READ.Dwn");
    EXPECT_EQ(s.stem, "read");
    EXPECT_EQ(s.extension, ".dwn");
    s = qm::split_path("/tmp/dir/data.dbf");
    EXPECT_EQ(s.name, "data.dbf");
    EXPECT_EQ(s.extension, ".dbf");
    s = qm::split_path("noext");
    EXPECT_EQ(s.extension, "");
    EXPECT_EQ(s.stem, "noext");
    char text[] = "  a b  ";
    EXPECT_EQ(qm::trim_blanks(text), 3);
    EXPECT_STREQ(text, "a b");
    EXPECT_EQ(qm::directory_of("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(qm::directory_of(""), "");
    EXPECT_EQ(qm::file_exists("/"), 1);
    EXPECT_EQ(qm::file_exists("/no/such/file"), 0);
}

} // namespace
} // namespace qmtest
