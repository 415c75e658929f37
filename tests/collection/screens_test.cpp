#include "collection/collection_lists.h"
#include "collection/windows/document_receipt_window.h"
#include "collection/windows/document_items_window.h"
#include "collection/windows/collection_grid.h"
#include "collection/windows/collection_receipt_window.h"
#include "collection/windows/collection_query_window.h"
#include "core/platform/program_folder.h"
#include "core/platform/shell_open.h"
#include "tests/collection/support.h"
#include "tests/support/grid_cells.h"
#include "tests/support/screenshots.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace ravik::test {
namespace {

class CollectionScreensTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        const QDate built(2026, 3, 2);
        insertRow(db(), "wyda3", {{"WYDH", "W01"}, {"DZZS", 2}, {"KHQC", "东方机械厂"}, {"YHZH", "6222-01"}, {"KHYH", "110"},
                                  {"SSJE", 30.0}, {"WYRQ", built}});
        insertRow(db(), "wyda3", {{"WYDH", "W010"}, {"DZZS", 1}, {"KHQC", "西城小学"}, {"YHZH", "6222-09"}, {"SSJE", 12.0},
                                  {"WYRQ", built}});
        insertRow(db(), "wyda3", {{"WYDH", "W02"}, {"DZZS", 1}, {"KHQC", "南湖公园"}, {"YHZH", "6222-02"}, {"SSJE", 5.0},
                                  {"WYRQ", built}, {"HDRQ", QDate(2026, 3, 5)}, {"HDBZ", 1}});
        const struct { const char* n; const char* meter; const char* acct; double ssje; } items[] = {
            {"W01(1)", "100001", "6222-01", 10}, {"W01(2)", "100002", "6222-01", 20}, {"W010(1)", "100003", "6222-09", 11},
            {"W03(1)", "100004", "6222-01", 7},  {"W02(1)", "100005", "6222-02", 5}};
        for (const auto& i : items)
            insertRow(db(), "tsda3", {{"WYDH", i.n}, {"SBBH", i.meter}, {"YHZH", i.acct}, {"SSJE", i.ssje}, {"YHMC", "用户"},
                                      {"SFRQ", built}, {"HDRQ", QString(i.n) == "W02(1)" ? QVariant(QDate(2026, 3, 5)) : QVariant()},
                                      {"HDBZ", QString(i.n) == "W02(1)" ? QVariant(1) : QVariant()}});
        insertRow(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "建设银行"}, {"ZRYH", "100"}, {"ZRZH", "4100-88"}});
    }
    void keep(QWidget* w, const QString& name) { keepScreenshot(*w, name + ".png"); }
};

// The receipt screen: list, panels, double-click marks, the item list, the check, the
// export, the receipt dialog and the deletion.
TEST_P(CollectionScreensTest, ReceiptScreenMarksReceiptsAndChecks)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedProgramFolder folder;
    auto opener = std::make_unique<RecordingShellOpener>();
    RecordingShellOpener* opened = opener.get();
    ShellOpener::install(std::move(opener));
    // W010's bill, in collection: the deletion below puts it back to unpaid.
    billRow(db(), "100003", "6222-09", "110", 3, 11.0, 7);

    TForm83 w;
    w.resize(1200, 460);
    w.show();
    BillRowGrid* docs = w.documentGrid();
    EXPECT_EQ(w.periodBox()->currentText(), "202603");
    EXPECT_EQ(columnTexts(docs, 1), QStringList({"W01", "W010"}));
    QCoreApplication::processEvents(); // the footer's count and sum follow the first rows
    EXPECT_EQ(w.documentFooter()->item(0, 1)->text(), "2");
    EXPECT_EQ(w.documentFooter()->item(0, 2)->text(), "42.00");
    EXPECT_EQ(w.statusText(6), "2");
    EXPECT_EQ(w.statusText(8), "42.00");
    EXPECT_EQ(w.statusText(2), "0");
    EXPECT_EQ(w.statusText(4), "0.00"); // 选定总额 is money before anything is marked
    EXPECT_FALSE(w.itemPanelShown());

    const auto dbl = [&](int row) {
        const QPoint at = cellCentre(docs, row, 0);
        QTest::mouseClick(docs->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(docs->view()->viewport(), Qt::LeftButton, {}, at);
    };
    dbl(0);
    EXPECT_EQ(w.statusText(2), "1");
    EXPECT_EQ(w.statusText(4), "30.00");
    EXPECT_EQ(cellBackground(docs, 0, 0), QColor(0, 255, 0));
    EXPECT_EQ(rows(db(), "select sele from wyda3 where WYDH = 'W01'"), QStringList({"1"}));
    // The click loaded the document's items and the other items of its account, not W010's.
    EXPECT_EQ(columnTexts(w.itemGrid(), 0), QStringList({"W01(1)", "W01(2)", "W03(1)"}));
    w.setItemPanelShown(true);
    keep(&w, "TForm83");
    dbl(0);
    EXPECT_EQ(w.statusText(2), "0");
    EXPECT_EQ(w.statusText(4), "0.00");

    docs->setCurrentRow(0);
    w.checkDocuments();
    EXPECT_EQ(prompter->texts(), QStringList({"W010委邮单不合理！", "过滤完毕！"}));
    EXPECT_EQ(docs->view()->currentIndex().row(), 1);

    w.exportItems();
    ASSERT_EQ(opened->opened.size(), 1);
    EXPECT_TRUE(QFile::exists(opened->opened.first()));
    if (const QString dir = qEnvironmentVariable("RAVIK_SCREENSHOTS"); !dir.isEmpty() && GetParam() == Backend::Sqlite)
        QFile::copy(opened->opened.first(), QDir(dir).filePath("TForm83_items.xls"));

    // The receipt of the current document, through its dialog.
    docs->setCurrentRow(0);
    onNextDialog([&](QDialog* d) {
        auto* r = qobject_cast<TForm100*>(d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->shownText("委邮编号："), "W01");
        EXPECT_EQ(r->shownText("委邮金额："), "30.00");
        EXPECT_EQ(r->bankBox()->currentText(), "100");
        keep(d, "TForm100");
        QTest::mouseClick(d->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem4"), Qt::LeftButton);
    EXPECT_EQ(columnTexts(docs, 1), QStringList({"W010"}));
    EXPECT_EQ(rows(db(), "select HDBZ, HDLRY, ZRYH from wyda3 where WYDH = 'W01'"), QStringList({"1|张三|100"}));
    // The status line counts what is still out now, not what was out when the screen opened.
    EXPECT_EQ(w.statusText(6), "1");
    EXPECT_EQ(w.statusText(8), "12.00");

    prompter->shown.clear();
    docs->setCurrentRow(0);
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem9"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认立即删除或取消退出！"}));
    EXPECT_EQ(docs->model()->rowCount(), 0);
    EXPECT_EQ(rows(db(), "select WYDH from tsda3 order by rid"), QStringList({"W01(1)", "W01(2)", "W03(1)", "W02(1)"}));
    EXPECT_EQ(rows(db(), "select SFBZ from sf where SBBH = '100003'"), QStringList({"0"}));
    ShellOpener::install(nullptr);
}

// A list longer than the pages the screen reads at a time: the check starts at the current row,
// passes over a difference below a cent and a document whose number begins another's, finds
// the document far down and puts the list on it; the receipt and the deletion of a document
// far down work on that document.
TEST_P(CollectionScreensTest, ReceiptScreenWorksFarDownALongList)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    {
        Transaction t(db());
        for (int i = 0; i < 600; ++i) {
            const QString number = QStringLiteral("W%1").arg(1000 + i);
            const double amount = i == 100 ? 0.3 : i == 301 ? 7.0 : i == 520 ? 5.0 : 1.0;
            insertRow(db(), "wyda3", {{"WYDH", number}, {"DZZS", 1}, {"KHQC", "单位" + number}, {"YHZH", "6222-" + number}, {"KHYH", "110"},
                                      {"SSJE", amount}, {"WYRQ", QDate(2026, 3, 2)}});
        }
        const struct { const char* n; double ssje; } items[] = {
            {"W1100(1)", 0.1}, {"W1100(2)", 0.2},                      // 0.30000000000000004 against 0.3
            {"W1301(1)", 4},   {"W1301(12)", 3},  {"W13010(1)", 9},    // W13010 is not W1301's
            {"W1520(1)", 2},   {"W1520(2)", 2.99}};                     // 4.99 against 5.00
        for (const auto& i : items)
            insertRow(db(), "tsda3", {{"WYDH", i.n}, {"SBBH", "100009"}, {"SSJE", i.ssje}, {"SFRQ", QDate(2026, 3, 2)}});
        t.commit();
    }
    TForm83 w;
    w.resize(1200, 460);
    w.show();
    BillRowGrid* docs = w.documentGrid();
    ASSERT_TRUE(docs->model()->paged());
    EXPECT_LT(docs->model()->rowCount(), 602); // not read whole
    QCoreApplication::processEvents();
    EXPECT_EQ(w.documentFooter()->item(0, 1)->text(), "602");

    // From row 2 on: W010 (row 1, 12.00 against 11) is before it.
    docs->setCurrentRow(2);
    w.checkDocuments();
    EXPECT_EQ(prompter->texts(), QStringList({"W1520委邮单不合理！", "过滤完毕！"}));
    EXPECT_EQ(chosenRow(docs), 522);
    EXPECT_EQ(cellText(docs, 522, 1), "W1520");
    prompter->shown.clear();
    docs->setCurrentRow(523);
    w.checkDocuments();
    EXPECT_EQ(prompter->texts(), QStringList({"过滤完毕！"}));

    ASSERT_TRUE(docs->model()->reachRow(400));
    docs->setCurrentRow(400);
    onNextDialog([&](QDialog* d) {
        auto* r = qobject_cast<TForm100*>(d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->shownText("委邮编号："), "W1398");
        QTest::mouseClick(d->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem4"), Qt::LeftButton);
    EXPECT_EQ(rows(db(), "select HDBZ from wyda3 where WYDH = 'W1398'"), QStringList({"1"}));
    EXPECT_EQ(w.statusText(6), "601");

    prompter->shown.clear();
    ASSERT_TRUE(docs->model()->reachRow(300));
    docs->setCurrentRow(300);
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem9"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认立即删除或取消退出！"}));
    EXPECT_EQ(rows(db(), "select count(*) from wyda3 where WYDH = 'W1298'"), QStringList({"0"}));
    EXPECT_EQ(chosenRow(docs), 300);
    EXPECT_EQ(cellText(docs, 300, 1), "W1299"); // the document that followed
    EXPECT_EQ(w.statusText(6), "601");          // the status bar keeps its counts

    // The period's list, by date: the check starts at the current row through its date.
    w.periodBox()->setCurrentText("202602");
    w.periodBox()->setCurrentText("202603");
    prompter->shown.clear();
    docs->setCurrentRow(2);
    w.checkDocuments();
    EXPECT_EQ(prompter->texts(), QStringList({"W1520委邮单不合理！", "过滤完毕！"}));
    EXPECT_EQ(chosenRow(docs), 520);
}

// The query screen: period list, sorting, the items dialog and the receipt undo.
TEST_P(CollectionScreensTest, QueryScreenUndoesAReceipt)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    TForm84 w;
    w.resize(1000, 400);
    w.show();
    BillRowGrid* docs = w.documentGrid();
    EXPECT_EQ(columnTexts(docs, 1), QStringList({"W01", "W010", "W02"})); // no receipt date first
    w.sortByNumber();
    EXPECT_EQ(columnTexts(docs, 1), QStringList({"W01", "W010", "W02"}));
    keep(&w, "TForm84");

    docs->setCurrentRow(2);
    onNextDialog([&](QDialog* d) {
        auto* items = qobject_cast<TForm1266*>(d);
        ASSERT_TRUE(items);
        EXPECT_EQ(items->statusText(2), "1");
        EXPECT_EQ(items->statusText(6), "5.00");
        keep(d, "TForm1266");
    });
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem6"), Qt::LeftButton);

    prompter->answer({true});
    QTest::mouseClick(w.findChild<QToolButton*>("SpeedItem4"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"选择确认立即撤销或取消退出！"}));
    EXPECT_EQ(cellText(docs, 2, 5), "");
    EXPECT_EQ(rows(db(), "select HDRQ, HDBZ from wyda3 where WYDH = 'W02'"), QStringList({"null|1"}));
    EXPECT_EQ(rows(db(), "select HDRQ, HDBZ from tsda3 where WYDH = 'W02(1)'"), QStringList({"null|0"}));

    w.searchBox()->setText("西城");
    QTest::keyClick(w.searchBox(), Qt::Key_Return);
    EXPECT_EQ(columnTexts(docs, 1), QStringList({"W010"}));
}

// Guards against the item worksheet writing an empty reading as "0" on one back end and blank
// on the other; a reading with decimals keeps them.
TEST_P(CollectionScreensTest, ItemSheetIsTheSameOnBothBackEnds)
{
    const CollectionPeriod march = *CollectionPeriod::fromText("202603");
    const qint64 read = insertRow(db(), "tsda3", {{"WYDH", "W05(1)"}, {"SBBH", "100009"}, {"YHMC", "东方机械厂"}, {"YHZH", "6222-05"},
                                                  {"BYXD", 3500.5}, {"SYXD", 3355.0}, {"BYYS", 145.5}, {"SSSL", 145.5}});
    const qint64 empty = insertRow(db(), "tsda3", {{"WYDH", "W05(2)"}, {"SBBH", ""}, {"YHZH", "6222-05"}});
    EXPECT_EQ(receiptItemSheet(db(), march, {read, empty}),
              QList<QStringList>({{"表号：100009", "东方机械厂", "", "3500.5", "3355", "145.5", "145.5", "账号：6222-05"},
                                  {"", "", "", "", "", "", "", "账号：6222-05"}}));
}

// Guards against the handling fee dropping a typed decimal point ("1.5" stored as 15): the
// whole-number box refuses it with a message and keeps the text; a whole number is stored.
TEST_P(CollectionScreensTest, HandlingFeeRefusesADecimalPoint)
{
    CollectionContext app(settings());
    ScopedPrompter prompter;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    const qint64 w01 = db().scalar("select rid from wyda3 where WYDH = 'W01'").toLongLong();
    TForm100 d(*CollectionPeriod::fromText("202603"), w01);
    d.show();
    QLineEdit* fee = d.feeBox();
    for (const char* typed : {"1.5", "2a"}) {
        fee->selectAll();
        QTest::keyClicks(fee, QString::fromUtf8(typed));
        QTest::mouseClick(d.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
        EXPECT_EQ(prompter->texts().last(), "手续费必须是整数！");
        EXPECT_EQ(fee->text(), QString::fromUtf8(typed));
        EXPECT_TRUE(d.isVisible());
    }
    keep(&d, "TForm100_fee");
    EXPECT_EQ(rows(db(), "select HDBZ, SXF from wyda3 where WYDH = 'W01'"), QStringList({"null|null"}));
    fee->selectAll();
    QTest::keyClicks(fee, "2");
    QTest::mouseClick(d.findChild<QToolButton*>("SpinEdit1Up"), Qt::LeftButton);
    EXPECT_EQ(fee->text(), "3");
    QTest::mouseClick(d.findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    EXPECT_EQ(rows(db(), "select HDBZ, SXF from wyda3 where WYDH = 'W01'"), QStringList({"1|3.00"}));
}

RAVIK_DB_TEST_SUITE(CollectionScreensTest);

} // namespace
} // namespace ravik::test
