/*
 * Drives the collection windows with simulated clicks and keys, then checks what they display and
 * what they leave in the database. Each test seeds its rows before it opens the window, because
 * the list is filled from them, and then acts and queries the tables. A scripted prompter stands
 * in for the message boxes: it gives out queued answers and records the texts in order, so
 * refusals and successes can be read from one list.
 */
#include "collection/windows/document_split_window.h"
#include "collection/windows/collection_adding_window.h"
#include "collection/windows/collection_bookkeeping_window.h"
#include "tests/collection/support.h"
#include "tests/support/grid_cells.h"
#include "tests/support/screenshots.h"

#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace ravik::test {
namespace {

class CollectionWindowsTest : public DbTest {
protected:
    void keep(QWidget* w, const QString& name) { keepScreenshot(*w, name + ".png"); }
    void clickCell(BillRowGrid* grid, int row)
    {
        // A Qt item view takes its mouse events on the viewport, so the click goes there and not
        // to the view.
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, 0));
    }
};

// The bookkeeping window: the refusal while a reading is unreviewed, the skip, then the run.
TEST_P(CollectionWindowsTest, BookkeepingWindowSkipsAndRuns)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    // The window is given no month, so a fixed clock keeps the run independent of the day the test
    // is executed.
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    billRow(db(), "100002", "6222-01", "110", 3, 20.0, 0, {{"BYYS", 150.0}, {"LSGW", 100.0}, {"YHDZ", "南街8号"}});
    // A second account, so the run has to produce two documents, 20.00 and 8.00.
    billRow(db(), "100003", "6222-02", "110", 4, 8.0);
    TForm94 w;
    w.resize(900, 420);
    w.show();
    ASSERT_EQ(w.grid()->model()->rowCount(), 1);
    keep(&w, "TForm94");
    auto* run = w.findChild<QPushButton*>("TeThemeButton1");
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"有异常表或换表未处理完！不能做账！"}));

    w.grid()->setCurrentRow(0);
    // The action is triggered directly, without opening the menu; the text check makes sure the
    // first action is still the skip.
    auto* skip = w.findChild<QMenu*>("PopupMenu1")->actions().first();
    EXPECT_EQ(skip->text(), "强制跳过此户");
    skip->trigger();
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    // Queues one refusal. The next press uses it up and writes nothing; the press after that finds
    // no queued answer and goes ahead.
    prompter->answer({false});
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(db().scalar("select count(*) from wyda3").toInt(), 0);
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"有异常表或换表未处理完！不能做账！", "选择确认做账或取消退出！",
                                              "选择确认做账或取消退出！", "做账成功！"}));
    EXPECT_EQ(prompter->shown.back().kind, "info"); // a success is news, not a warning
    // The skipped row is still billed: skipping took it off the list, not out of the run.
    EXPECT_EQ(rows(db(), "select WYDH, SSJE from wyda3 order by rid"), QStringList({"W01|20.00", "W02|8.00"}));

    // A second run of the month names the documents it would rebuild before it goes ahead.
    prompter->shown.clear();
    prompter->answer({false});
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_EQ(prompter->texts(),
              QStringList({"本月已经做过托收账，重新做账将删除并重新生成这些委邮单：W01、W02。\n选择确认做账或取消退出！"}));
    QTest::mouseClick(run, Qt::LeftButton);
    // The rebuild replaces the documents under their old numbers instead of adding W03 and W04.
    EXPECT_EQ(rows(db(), "select WYDH, SSJE from wyda3 order by rid"), QStringList({"W01|20.00", "W02|8.00"}));
    // The counter holds the next number to give out, so it stands at 3 after W01 and W02.
    EXPECT_EQ(db().scalar("select BMWYP from BMJL where BMDM = '2'").toString(), "3");
}

// Adding from the dialog: search, pick by click (status bar), add, and the empty second press.
TEST_P(CollectionWindowsTest, AddingDialogPicksAndAdds)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    billRow(db(), "100001", "6222-01", "110", 3, 12.5, 0, {{"YHMC", "东方机械厂"}});
    billRow(db(), "100002", "6222-01", "110", 3, 7.5, 0, {{"YHMC", "东方机械厂二车间"}});
    // Starts out picked, and on another account, to test both the clearing at opening and the
    // search.
    billRow(db(), "100003", "6222-02", "110", 3, 3.0, 0, {{"YHMC", "西城小学"}, {"SELE", 1}});
    TForm199 d(*CollectionPeriod::fromText("202603"));
    d.resize(900, 360);
    d.show();
    EXPECT_EQ(d.grid()->model()->rowCount(), 3);
    EXPECT_EQ(db().scalar("select count(*) from sf where SELE = 1").toInt(), 0); // picks cleared at opening
    QTest::keyClicks(d.searchBox(), "6222-01");
    QTest::keyClick(d.searchBox(), Qt::Key_Return);
    ASSERT_EQ(d.grid()->model()->rowCount(), 2);
    clickCell(d.grid(), 0);
    clickCell(d.grid(), 1);
    EXPECT_EQ(d.statusText(0), "已选户数：");
    EXPECT_EQ(d.statusText(1), "2");
    // 12.50 + 7.50, the two rows clicked.
    EXPECT_EQ(d.statusText(3), "20.00");
    EXPECT_EQ(cellBackground(d.grid(), 0, 0), QColor(0, 255, 0));
    keep(&d, "TForm199");
    auto* add = d.findChild<QPushButton*>("BitBtn3");
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"成功增加！", "没有选定该账号的托收用户！"}));
    // Two bills of one account share a single document, and the second press added none.
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda3"), QStringList({"W01|2|20.00"}));
    EXPECT_EQ(d.statusText(1), "0");
}

// Splitting from the dialog: the clicked items move, the dialog closes.
TEST_P(CollectionWindowsTest, SplitDialogMovesClickedItems)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    // The new document must take this number and become W08.
    setDocumentCounter(db(), "8");
    const qint64 doc = insertRow(db(), "wyda3", {{"WYDH", "W05"}, {"DZZS", 3}, {"KHQC", "东方机械厂"}, {"SSJE", 60.0},
                                                 {"YHZH", "6222-01"}, {"WYRQ", QDate(2026, 3, 2)}});
    for (int i = 1; i <= 3; ++i)
        insertRow(db(), "tsda3", {{"WYDH", QString("W05(%1)").arg(i)}, {"KHQC", "东方机械厂"}, {"SBBH", QString("10000%1").arg(i)},
                                  {"SSJE", 20.0}, {"SSSL", 5.0}, {"YHZH", "6222-01"}});
    TForm126 d(*CollectionPeriod::fromText("202603"), doc);
    d.resize(700, 300);
    d.show();
    ASSERT_EQ(d.grid()->model()->rowCount(), 3);
    clickCell(d.grid(), 2);
    EXPECT_EQ(d.statusText(1), "1");
    EXPECT_EQ(d.statusText(3), "5");
    EXPECT_EQ(d.statusText(5), "20.00");
    keep(&d, "TForm126");
    QTest::mouseClick(d.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // One item of 20.00 leaves W05: 3 - 1 = 2 items and 60.00 - 20.00 = 40.00 remain.
    EXPECT_EQ(rows(db(), "select WYDH, DZZS, SSJE from wyda3 order by rid"), QStringList({"W05|2|40.00", "W08|1|20.00"}));
    // The moved item is renumbered from 1 within its new document; those left behind keep their
    // numbers.
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 order by rid"), QStringList({"W05(1)", "W05(2)", "W08(1)"}));
}

RAVIK_DB_TEST_SUITE(CollectionWindowsTest);

} // namespace
} // namespace ravik::test
