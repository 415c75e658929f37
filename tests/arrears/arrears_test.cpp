// The unpaid water fee query, the arrears, deferred and removed-meter lists and the
// unit-collection statistics, on both back ends.
#include "core/ui/bill_row_grid.h"
#include "charging/arrears_queries.h"
#include "charging/windows/unpaid_fees_window.h"
#include "charging/windows/unpaid_cash_window.h"
#include "charging/windows/deferred_accounts_window.h"
#include "charging/windows/removed_meters_window.h"
#include "charging/windows/unit_collection_report_window.h"
#include "core/app_context.h"
#include "core/report/print_capture.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTreeWidget>

namespace ravik::test {
namespace {

// Installs its own ctx member as the application context for as long as it lives. The global
// pointer refers into this object, so declare it before the windows that use it, which are then
// destroyed first, and do not copy it. The operator belongs to office 2; a test may change ctx
// afterwards, since the windows see the same object.
struct ScopedLogin {
    AppContext ctx;
    ScopedLogin(const ConnectionSettings& c, bool mayChangeDepartment)
    {
        ctx.Connection = c;
        ctx.ConnectionCopy = c;
        ctx.DepartmentCode = "2";
        ctx.RightFlags[13] = mayChangeDepartment; // right 14, 切换部门
        setAppContext(&ctx);
    }
    ~ScopedLogin() { setAppContext(nullptr); }
};

// Renders a result set as one string per row, with the columns joined by "|". NULL is spelled out
// so that it cannot pass for an empty string or a zero, and values are trimmed so that blank
// padding does not matter.
QStringList rows(Db& db, const QString& sql)
{
    QStringList out;
    QSqlQuery q = db.query(sql);
    while (q.next()) {
        QStringList parts;
        for (int c = 0; c < q.record().count(); ++c)
            parts << (q.value(c).isNull() ? QString("NULL") : q.value(c).toString().trimmed());
        out << parts.join('|');
    }
    return out;
}

// Meter numbers in the order the grid's model holds them, so comparing the list checks the sorting
// as well as the selection. The row keys are lower case here, unlike the column names used for
// inserting.
QStringList meters(const BillRowGrid* grid)
{
    QStringList out;
    for (const QVariantMap& r : grid->model()->rows())
        out << r.value("sbbh").toString().trimmed();
    return out;
}

// Finds a figure's label by its object name, which is the caption text. A missing label yields a
// marker string, so the comparison fails with a readable message instead of crashing on a null
// pointer.
QString value(QWidget* w, const char* caption)
{
    auto* l = w->findChild<QLabel*>(QString::fromUtf8(caption));
    return l ? l->text() : QString("<no %1>").arg(QString::fromUtf8(caption));
}

// Starts each test with no bills and two known routes. Route 1 is stored under office 3 and route
// 2 under office 2, while bills default to route 1 and office 2, so filtering by the route's
// office instead of the bill's would show up.
class ArrearsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf");
        db().exec("delete from SFYUAN");
        insertRecord(db(), "SFYUAN", {{"XILU", 1.0}, {"CBYM", "王五"}, {"BMDM", "3"}});
        insertRecord(db(), "SFYUAN", {{"XILU", 2.0}, {"CBYM", "赵六"}, {"BMDM", "2"}});
        insertRecord(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.8}});
        insertRecord(db(), "YSXZK", {{"YSXZ", "3"}, {"SZHY", "特种"}, {"SFDJ", 4.5}});
    }

    // Inserts an unpaid bill of 10.00 for office 2, route 1, with 4 units at 1.5; entries in more
    // replace these defaults. QVariantMap keys are case sensitive, so overrides must be written in
    // upper case or the same column would be given twice.
    void bill(const QString& sbbh, const QVariantMap& more)
    {
        QVariantMap v{{"SBBH", sbbh}, {"YHBH", "9" + sbbh}, {"XLBH", 1}, {"BMDM", "2"}, {"SFBZ", 0}, {"SKFS", 2},
                      {"SSJE", 10.0}, {"SSSL", 4.0}, {"SFDJ", 1.5}, {"YSXZ", "1"}, {"ZNYF", 0}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        insertRecord(db(), "sf", v);
    }
};

// Guards against wrong unpaid totals, and against an operator without the right to switch
// departments changing the program's department from this window.
TEST_P(ArrearsTest, UnpaidQueryCurrentMonthAndOfficeChoice)
{
    bill("000002", {{"YHBH", "2"}, {"XLBH", 3}});
    bill("000001", {{"YHBH", "1"}, {"XLBH", 3}, {"SSJE", 20.25}});
    bill("000003", {{"BMDM", "3"}});
    bill("000004", {{"SFBZ", 2}});
    bill("000005", {{"SSJE", 0.0}});
    // Both passes use the same bills. 000003 belongs to another office, 000004 is marked paid and
    // 000005 owes nothing, which leaves 20.25 + 10.00 = 30.25 in total and (4 + 4) x 1.5 = 12.00
    // for the water alone.
    for (bool right14 : {false, true}) {
        SCOPED_TRACE(right14);
        ScopedLogin login(settings(), right14);
        ScopedPrompter prompter;
        {
            TForm13 w;
            EXPECT_EQ(w.findChild<QComboBox*>("ComboBox2")->currentText(), "客户服务中心");
            EXPECT_EQ(meters(w.findChild<BillRowGrid*>("DBGrid1")), QStringList({"000001", "000002"}));
            EXPECT_EQ(value(&w, "合计户数："), "2");
            EXPECT_EQ(value(&w, "欠费水量(含历史)"), "8");
            EXPECT_EQ(value(&w, "纯水费金额："), "12.00");
            EXPECT_EQ(value(&w, "总金额："), "30.25");

            // This choice stands for code 1, which covers all offices, so the bill of office 3
            // joins the count.
            w.findChild<QComboBox*>("ComboBox2")->setCurrentText("综合各所收费报表");
            EXPECT_EQ(value(&w, "合计户数："), "3");
            EXPECT_EQ(w.department(), "1");
            w.findChild<QComboBox*>("ComboBox2")->setCurrentText("没有这个所");
            EXPECT_EQ(w.department(), "1"); // kept, and the page computed again for it
            EXPECT_EQ(value(&w, "合计户数："), "3");
        }
        // Checked after the window is gone. The window itself used office 1 in both passes; what
        // the right decides is whether that choice reaches the shared context.
        EXPECT_EQ(login.ctx.DepartmentCode, right14 ? "1" : "2");
    }
}

// Guards against a past month read from the wrong table or bounds, and against stale figures.
TEST_P(ArrearsTest, UnpaidQueryPastMonth)
{
    // SSSL is one more than BYYS, so a figure that sums the wrong column comes out different. All
    // four rows go into dak12, which means the January reading has to be excluded by its date and
    // not by the choice of table.
    const auto dak = [this](const QString& sbbh, const QDate& read, double byys, int sfbz) {
        insertRecord(db(), "dak12", {{"SBBH", sbbh}, {"YHBH", "9" + sbbh}, {"BMDM", "2"}, {"SFBZ", sfbz}, {"BYYS", byys},
                                     {"SSSL", byys + 1}, {"SFDJ", 2.0}, {"CBRQ", db().dateValue(read)}});
    };
    dak("000001", QDate(2014, 12, 1), 5, 0);
    dak("000002", QDate(2014, 12, 31), 0, 0);   // unpaid without consumption: only in the "all" figures
    dak("000003", QDate(2015, 1, 1), 5, 0);     // the next month
    dak("000004", QDate(2014, 12, 10), 5, 2);   // paid
    ScopedLogin login(settings(), false);
    ScopedPrompter prompter;
    TForm13 w;
    auto* period = w.findChild<QComboBox*>("ComboBox1");
    period->setCurrentText("201412");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    EXPECT_EQ(meters(w.findChild<BillRowGrid*>("DBGrid2")), QStringList({"000001"}));
    const QStringList figures = {value(&w, "历史合计户数："), value(&w, "历史当月水量："), value(&w, "历史当月水费："),
                                 value(&w, "历史所有欠费户数："), value(&w, "历史所有欠水量："), value(&w, "历史所有欠费金额：")};
    // The first three figures sum BYYS: 5 units x 2.0 = 10.00. The last three sum SSSL over both
    // unpaid rows: 6 + 1 = 7 units, 14.00.
    EXPECT_EQ(figures, QStringList({"1", "5", "10.00", "2", "7", "14.00"}));

    period->setCurrentText("201411");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    EXPECT_EQ(value(&w, "历史所有欠费户数："), "0");
    EXPECT_EQ(value(&w, "历史当月水费："), "0");
    EXPECT_EQ(period->itemText(period->count() - 1), "199711");

    // As long as a valid period, but not all digits. The list of texts covers the whole test, so
    // this also shows that the two earlier searches raised no message.
    period->setCurrentText("2014-1");
    QTest::mouseClick(w.findChild<QPushButton*>("TeThemeButton3"), Qt::LeftButton);
    EXPECT_EQ(prompter->texts(), QStringList({"“2014-1”不是有效的统计月份"}));
}

// Guards against wrong sums by water-use type, a totals row that is missing or misplaced, and
// types without unpaid fees left in djpb.
TEST_P(ArrearsTest, ArrearsByWaterUseType)
{
    // A leftover row from an earlier run, which the fill must clear away.
    insertRecord(db(), "djpb", {{"YSXZ", "old"}, {"BYSF", 1.0}});
    bill("000001", {{"ZNYF", 2}, {"SSSL", 4.0}, {"SFDJ", 1.5}, {"WSF", 1.0}, {"WSQF", 0.5}, {"SSJE", 7.5}});
    bill("000002", {{"ZNYF", 3}, {"YSXZ", "2"}, {"SSSL", 10.0}, {"SFDJ", 2.8}, {"SSJE", 28.0}});
    bill("000003", {{"ZNYF", 1}, {"YSXZ", "2"}, {"SSSL", 10.0}, {"SFDJ", 2.8}, {"SSJE", 28.0}}); // not overdue enough
    bill("000004", {{"ZNYF", 5}, {"YSXZ", "3"}, {"BMDM", "4"}, {"SSSL", 1.0}, {"SFDJ", 4.5}, {"SSJE", 4.5}}); // other office
    // The limit is inclusive: 000001 with ZNYF 2 counts, 000003 with 1 does not. The returned rows
    // and the rid order in djpb differ for the two types, but both end with the totals.
    const QList<QVariantMap> shown = FillArrearsByType(db(), "2", 2);
    QStringList types;
    for (const QVariantMap& r : shown)
        types << r.value("ysxz").toString().trimmed();
    EXPECT_EQ(types, QStringList({"非居民", "居民", "合计"}));
    // Water is volume times price, 4 x 1.5 = 6, and WSF and WSQF are added into one column, 1.0 +
    // 0.5 = 1.5. The totals row has no price, hence the NULL.
    EXPECT_EQ(rows(db(), "select YSXZ, YSDJ, BYYS, BYSF, WSF, SSJE from djpb order by rid"),
              QStringList({"居民|1.5|4|6|1.5|7.5", "非居民|2.8|10|28|0|28", "合计|NULL|14|34|1.5|35.5"}));
    EXPECT_EQ(FillArrearsByType(db(), "1", 9).size(), 0); // nothing that overdue: djpb ends empty
    EXPECT_EQ(db().scalar("select count(*) from djpb").toInt(), 0);

    ScopedLogin login(settings(), false);
    ScopedPrompter prompter;
    TForm13 w;
    w.findChild<NumberBox*>("SpinEdit1")->setValue(2);
    w.findChild<QComboBox*>("ComboBox4")->setCurrentText("综合各所收费报表");
    // With all offices chosen, the bill of office 4 brings in the third type.
    EXPECT_EQ(w.findChild<BillRowGrid*>("DBGrid3")->model()->rowCount(), 4); // three types and the totals
}

// Guards against the route lists taking the wrong rows, and the overdue prints changing the count.
TEST_P(ArrearsTest, UnpaidCashListAndItsPrints)
{
    bill("000003", {{"YHBH", "3"}, {"ZNYF", 2}});
    bill("000001", {{"YHBH", "1"}, {"BMDM", "3"}}); // same route number in another office: listed
    bill("000002", {{"YHBH", "2"}, {"SKFS", 1}, {"ZNYF", 4}});
    bill("000004", {{"YHBH", "4"}, {"SFBZ", 2}});
    bill("000005", {{"YHBH", "5"}, {"XLBH", 2}});
    // The report template is copied into a temporary program folder. RAVIK_TEMPLATES must name the
    // folder that holds it, or the copy fails and the test stops here.
    ScopedProgramFolder folder;
    QDir(folder.path()).mkpath("报表");
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/查询通用报表.FR3", folder.file("报表/查询通用报表.FR3")));
    ScopedClock clock(QDateTime(QDate(2015, 9, 5), QTime(9, 0)));
    ScopedLogin login(settings(), false);
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm14 w;
    EXPECT_EQ(w.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(w.tree()->topLevelItem(0)->text(0), "1号线-王五");
    EXPECT_EQ(meters(w.grid()), QStringList({"000001", "000003"}));
    EXPECT_EQ(w.countLabel()->text(), "2");

    // Narrows the grid to the overdue bill and prints it, while the label keeps the count of the
    // whole route.
    QTest::mouseClick(w.findChild<QPushButton*>("BitBtn3"), Qt::LeftButton);
    EXPECT_EQ(meters(w.grid()), QStringList({"000003"}));
    EXPECT_EQ(w.countLabel()->text(), "2");
    // BitBtn4 prints 000002, the SKFS 1 bill that the grid leaves out. BitBtn1 then prints the
    // full route of two rows again, although the grid had been narrowed before.
    QTest::mouseClick(w.findChild<QPushButton*>("BitBtn4"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    ASSERT_EQ(capture.documents().size(), 3);
    const auto& docs = capture.documents();
    EXPECT_EQ(docs[0].templateName, "查询通用报表");
    EXPECT_EQ(docs[0].text("memo17"), "1");
    EXPECT_EQ(docs[1].text("memo17"), "1");
    EXPECT_EQ(docs[2].text("memo17"), "2");
    EXPECT_EQ(docs[2].text("memo5"), "2015-09-05");
    EXPECT_EQ(docs[2].rows().size(), 2);
    EXPECT_EQ(docs[1].rows().value(0).values.value("sbbh").toString().trimmed(), "000002");

    w.listRoute(2);
    EXPECT_EQ(meters(w.grid()), QStringList({"000005"}));
}

// Guards against the deferred list's mark toggle losing or inventing selections, and the
// removed-meter list listing anything before a route is chosen.
TEST_P(ArrearsTest, DeferredMarksAndRemovedMeters)
{
    // SKFS 9 puts a bill on the deferred list even when SFBZ is 2, and SKFS 7 puts it on the
    // removed-meter list.
    bill("000001", {{"SKFS", 9}, {"SFBZ", 2}});
    bill("000002", {{"SKFS", 9}, {"SELE", 1}});
    bill("000003", {{"SKFS", 7}});
    ScopedLogin login(settings(), false);
    ScopedPrompter prompter;
    TForm15 deferred;
    EXPECT_EQ(meters(deferred.grid()), QStringList({"000001", "000002"}));
    deferred.grid()->setCurrentRow(0);
    // The mark is read back from the table after every click, so a toggle that changed the grid
    // alone would fail.
    deferred.RxDBGrid1CellClick();
    EXPECT_EQ(rows(db(), "select SELE from sf where SBBH='000001'"), QStringList({"1"}));
    deferred.RxDBGrid1CellClick();
    EXPECT_EQ(rows(db(), "select SELE from sf where SBBH='000001'"), QStringList({"0"})); // an empty mark ends as 0
    deferred.grid()->setCurrentRow(1);
    deferred.RxDBGrid1CellClick();
    EXPECT_EQ(rows(db(), "select SELE from sf where SBBH='000002'"), QStringList({"0"}));

    TForm17 removed;
    EXPECT_EQ(removed.grid()->model()->rowCount(), 0);
    EXPECT_EQ(removed.countLabel()->text(), "0");
    removed.listRoute(1);
    EXPECT_EQ(meters(removed.grid()), QStringList({"000003"}));
    // Hands the meter number of the listed row to the shared context.
    removed.N6Click();
    EXPECT_EQ(login.ctx.HistoryMeterNo, "000003");
}

// Guards against the unit-collection figures summing the wrong volume for a kind.
TEST_P(ArrearsTest, UnitCollectionStatistics)
{
    // BYYS and SSSL differ in both bills so that the two volumes can be told apart. SFBZ 7 does
    // not keep the first bill out.
    bill("000001", {{"SKFS", 3}, {"BYYS", 5.0}, {"SSSL", 7.0}, {"SSJE", 12.5}, {"SFBZ", 7}});
    bill("000002", {{"SKFS", 4}, {"BYYS", 2.0}, {"SSSL", 3.0}, {"SSJE", 4.0}});
    bill("000003", {{"SKFS", 3}, {"BMDM", "3"}});
    ScopedLogin login(settings(), false);
    ScopedPrompter prompter;
    TForm966 w;
    EXPECT_EQ(value(&w, "用户总数："), "0"); // nothing until the first search
    struct Case {
        int kind;
        QStringList figures;
        QStringList meters;
    };
    // 应收水量 sums BYYS for all kinds. 本月用水方数 sums BYYS for kind 0, 5 + 2 = 7 where SSSL would give
    // 10, but SSSL for kinds 1 and 2, giving 7 and 3.
    const Case cases[] = {
        {0, {"2", "7", "16.50", "7.00"}, {"000001", "000002"}},
        {1, {"1", "7", "12.50", "5.00"}, {"000001"}},
        {2, {"1", "3", "4.00", "2.00"}, {"000002"}},
    };
    for (const Case& c : cases) {
        w.findChild<QRadioButton*>(QString("RadioGroup1Item%1").arg(c.kind))->setChecked(true);
        QTest::mouseClick(w.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        EXPECT_EQ(QStringList({value(&w, "用户总数："), value(&w, "本月用水方数："), value(&w, "应收金额："), value(&w, "应收水量：")}),
                  c.figures);
        EXPECT_EQ(meters(w.findChild<BillRowGrid*>("DBGrid1")), c.meters);
    }
    // An office without bills must reset the figures left by the previous search; the office is
    // read from the context at each search.
    login.ctx.DepartmentCode = "5";
    QTest::mouseClick(w.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(QStringList({value(&w, "用户总数："), value(&w, "本月用水方数："), value(&w, "应收金额："), value(&w, "应收水量：")}),
              QStringList({"0", "0", "0", "0"}));
}

// A TEST_P body runs only for the parameters its suite is instantiated with, so this line is what
// gives the tests their back ends.
RAVIK_DB_TEST_SUITE(ArrearsTest);

} // namespace
} // namespace ravik::test
