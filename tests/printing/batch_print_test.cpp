#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "printing/windows/batch_print_window.h"
#include "printing/document_numbers.h"
#include "tests/printing/printing_support.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class ListWindow : public BatchPrintWindow {
public:
    explicit ListWindow(int rows, int queueLimit = -1)
        : BatchPrintWindow({"TFormTest", "测试打印", 4000, queueLimit, 9, "发票号码不能超过9位！"})
        , rows_(rows)
    {
    }
    int printed = 0;
    bool fail = false;

protected:
    bool atEnd() const override { return printed >= rows_; }
    void printCurrent() override
    {
        if (fail)
            throw UserError("打印机出错");
        ++printed;
        numberBox()->setText(AdvanceNumberText(numberBox()->text()));
    }

private:
    int rows_;
};

struct BatchPrintTest : ::testing::Test {
    void SetUp() override
    {
        auto p = std::make_unique<test::ScriptedPrompter>();
        prompter = p.get();
        Prompter::install(std::move(p));
    }
    void TearDown() override { Prompter::install(nullptr); }
    QToolButton* start(QWidget& w) { return w.findChild<QToolButton*>("SpeedItem9"); }
    test::PrintingSetup setup;
    test::ScriptedPrompter* prompter = nullptr;
};

} // namespace

// Guards against "正在打印" standing for a whole interval before the run says it had nothing to
// print: 打印 on an empty list says so at once and leaves the button offering a run.
TEST_F(BatchPrintTest, EmptyListSaysSoAtOnce)
{
    ListWindow w(0);
    start(w)->click();
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
    EXPECT_EQ(w.startCaption(), "打印");
}

// The three states, one document per tick, and the end after the last row.
TEST_F(BatchPrintTest, PrintsOneRowPerTickAndPausesAndResumes)
{
    ListWindow w(2);
    w.numberBox()->setText("41");
    start(w)->click();
    w.tick();
    EXPECT_EQ(w.printed, 1);
    start(w)->click();
    EXPECT_EQ(w.startCaption(), "暂停打印");
    EXPECT_FALSE(w.timer()->isActive());
    start(w)->click();
    EXPECT_EQ(w.startCaption(), "正在打印");
    w.tick();
    w.tick();
    EXPECT_EQ(w.printed, 2);
    EXPECT_EQ(w.numberBox()->text(), "43");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
}

// Changing the interval restarts the timer with it, and starts printing even before 打印.
TEST_F(BatchPrintTest, IntervalChangeRestartsTheTimer)
{
    ListWindow w(3);
    EXPECT_EQ(w.timer()->interval(), 4000);
    EXPECT_FALSE(w.timer()->isActive());
    w.findChild<NumberBox*>("SpinEdit2")->setValue(2000);
    EXPECT_TRUE(w.timer()->isActive());
    EXPECT_EQ(w.timer()->interval(), 2000);
    EXPECT_EQ(w.startCaption(), "打印");
}

// With the queue at the gate's limit a tick neither prints nor reports the end.
TEST_F(BatchPrintTest, QueueGateHoldsTicks)
{
    ListWindow w(1, 3);
    setup.queue->jobs = 3;
    start(w)->click();
    w.tick();
    EXPECT_EQ(w.printed, 0);
    EXPECT_TRUE(prompter->texts().isEmpty());
    setup.queue->jobs = 2;
    w.tick();
    EXPECT_EQ(w.printed, 1);
}

// An error inside a tick stops printing once instead of repeating the row every tick.
TEST_F(BatchPrintTest, ErrorInATickPausesAndIsShownOnce)
{
    ListWindow w(2);
    w.fail = true;
    start(w)->click();
    w.tick();
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_EQ(w.startCaption(), "暂停打印");
    EXPECT_EQ(prompter->texts(), QStringList({"打印机出错"}));
}

// Printing does not start without a number; a long number warns and is kept.
TEST_F(BatchPrintTest, NumberBoxIsCheckedAndWarned)
{
    ListWindow w(1);
    w.numberBox()->setText("");
    start(w)->click();
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_EQ(w.startCaption(), "打印");
    w.numberBox()->setText("1234567890");
    EXPECT_EQ(prompter->texts(), QStringList({"票据号码必须是数字，请输入正确的号码！", "发票号码不能超过9位！"}));
    EXPECT_EQ(w.numberBox()->text(), "1234567890");
}

// Guards against the interval box dropping a typed "." (a spin box made "1.5" into 15 ms and
// restarted the timer with it): the text stays as typed with its notice, the timer keeps the
// interval that runs until the box holds a whole number again, and 打印 refuses the red box.
TEST_F(BatchPrintTest, IntervalBoxKeepsAPointItDoesNotTake)
{
    ListWindow w(3);
    w.resize(900, 300);
    w.show();
    auto* box = w.findChild<NumberBox*>("SpinEdit2");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "4000");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "1.5");
    EXPECT_EQ(box->text(), "1.5");
    EXPECT_EQ(box->notice(), "只能输入整数");
    EXPECT_EQ(w.timer()->interval(), 4000);
    EXPECT_FALSE(w.timer()->isActive());
    test::keepScreenshot(w, "batch_interval_refused.png");
    // 打印 does not run at the old interval behind the red text: it says which box is wrong.
    start(w)->click();
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_EQ(w.startCaption(), "打印");
    EXPECT_EQ(prompter->texts(), QStringList({"打印时间间隔必须是整数！"}));
    box->selectAll();
    QTest::keyClicks(box, "2000");
    EXPECT_EQ(w.timer()->interval(), 2000);
    EXPECT_EQ(box->notice(), "");
}

// A run killed midway left its PDF unfinished ("<name>.pdf.part") and nothing said which documents
// were in it: the window names them when it next opens, and the useless file goes.
TEST_F(BatchPrintTest, OpeningNamesTheDocumentsOfAKilledRunsFile)
{
    const QString print = setup.folder.file("print/");
    QDir().mkpath(print);
    const QString part = print + "测试打印_20261130_090000.pdf.part";
    for (const auto& [file, bytes] : {std::pair{part, QByteArray("%PDF-1.4\n")},
                                      std::pair{part + ".list", QByteArray("发票 0000041\n发票 0000042\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ListWindow w(0);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter->texts(), QStringList{"上次打印没有完成，PDF文件没有写完，已经删除：" + print + "测试打印_20261130_090000.pdf\n"
                                             "这些票据没有保存下来，请重新打印：发票 0000041、发票 0000042"});
    EXPECT_EQ(QDir(print).entryList(QDir::Files), QStringList());
    w.hide();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter->texts().size(), 1); // said once
}
