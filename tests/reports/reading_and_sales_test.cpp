/*
 * Exercises the meter reading, customer and water sales reports against a real database, both
 * through their compute functions and through the windows that call them. Two fixtures replace the
 * seed bills with a few hand-picked rows, written by the bill and journalRow helpers, so that each
 * expected figure can be worked out by hand. The tests then compare the stored result tables, the
 * grids, the captured print and the exported sheet with literal values. Those literals depend on
 * the fixture rows and on the fixed date, so a change to either means working them out again.
 */
#include "core/platform/shell_open.h"
#include "core/report/print_capture.h"
#include "core/text/gbk.h"
#include "reports/customer_query.h"
#include "reports/reading_reports.h"
#include "reports/windows/water_sales_window.h"
#include "reports/windows/reading_report_window.h"
#include "reports/windows/customer_type_query_window.h"
#include "reports/water_sales.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/screenshots.h"
#include "tests/support/worksheet_reader.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QCheckBox>
#include <QJsonValue>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

using namespace ravik;
using namespace ravik::test;
using ravik::report::ScopedPrintCapture;

namespace {

// Passed to the compute calls and also set as the windows' clock. It makes 200903 the current
// month, whose bills are in sf, while 200902 is a past month read from dak2. Moving it to another
// month changes which tables the expected figures come from.
const QDate kToday(2009, 3, 20);
// Runs on across tests and is not reset, so no expectation should depend on a particular generated
// SBBH.
int meterNo = 0;

// A bill row with the figures the reports read, every money column 0 unless given.
void bill(Db& db, const QString& table, const QVariantMap& given)
{
    // The defaults describe an ordinary paid bill of office 2 with type 1. A test names just the
    // columns that matter to it, so changing a default here shifts the counts and sums of many
    // tests.
    QVariantMap row{{"SBBH", QString::number(++meterNo).rightJustified(6, '0')}, {"BMDM", "2"}, {"YSXZ", "1"}, {"SKFS", 2},
                    {"SFBZ", 2}, {"BYXD", 10.0}};
    // Given values go in last and replace the defaults, including the generated SBBH if a test
    // supplies one.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        row.insert(it.key(), it.value());
    put(db, table, row);
}

// Builds the row without storing it, because the caller picks both the journal table and the date
// column: SFRQ for the xjk and yhht tables, HDRQ for tsda.
QVariantMap journalRow(const QVariantMap& given)
{
    // There is no default date here, so a row belongs to a month only through the date its caller
    // adds.
    QVariantMap row{{"BMDM", "2"}, {"SSSL", 0.0}, {"SFDJ", 0.0}, {"WSF", 0.0}, {"WSQF", 0.0}, {"WSCLF", 0.0}, {"WSCQF", 0.0},
                    {"XFJE", 0.0}, {"XFQF", 0.0}, {"ZNJ", 0.0}, {"CZF", 0.0}, {"SSJE", 0.0}};
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Route 1 of office 2 has three bills and its route 2 has none, which gives the case of a route
// without volume. Office 3 also has a route 1, so a report that matched bills on XLBH alone would
// mix the two offices.
class ReadingReportTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from SFYUAN"); // the seed rows
        db().exec("delete from sf");
        put(db(), "SFYUAN", {{"XILU", 1}, {"CBYM", "张三"}, {"BMDM", "2"}});
        put(db(), "SFYUAN", {{"XILU", 2}, {"CBYM", "李四"}, {"BMDM", "2"}});
        put(db(), "SFYUAN", {{"XILU", 1}, {"CBYM", "王五"}, {"BMDM", "3"}});
        bill(db(), "sf", {{"XLBH", 1}, {"BYXD", 120.0}, {"BYYS", 20.0}});
        // A negative BYXD stands for a meter not yet read: this row is what gives route 1 its
        // single unread meter in the March result.
        bill(db(), "sf", {{"XLBH", 1}, {"BYXD", -1.0}});
        // Adds 5 to the volume but not to the meter counts, and is the one bill of type 2 in this
        // set-up, so it also supplies the 非居民 line of the type report.
        bill(db(), "sf", {{"XLBH", 1}, {"SKFS", 7}, {"BYYS", 5.0}, {"YSXZ", "2"}});
        bill(db(), "sf", {{"XLBH", 1}, {"BMDM", "3"}, {"BYYS", 3.0}});
        bill(db(), "dak2", {{"XLBH", 1}, {"BYYS", 7.0}, {"CBRQ", QDate(2009, 2, 10)}, {"SKFS", 11}});
        // Same month and route as the row above but a year earlier. If the year were ignored,
        // February's volume would be 16 instead of 7.
        bill(db(), "dak2", {{"XLBH", 1}, {"BYYS", 9.0}, {"CBRQ", QDate(2008, 2, 10)}});
        // The blanks around the description are deliberate; the type report is expected to return
        // it trimmed.
        put(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.8}, {"SM", " 经营用水 "}});
    }
    // Sorting by rid gives the rows in the order they were written, which puts the total last.
    QStringList cbpb() { return rowsOf(db(), "select XLBH,CBY,SL1,SL2,SL3,BYYS from cbpb order by rid"); }
};

RAVIK_DB_TEST_SUITE(ReadingReportTest);

// Guards against routes counting other offices' meters, removed meters in the counts, a route
// without bill rows given a volume of 0 instead of none, and past months showing unread meters.
TEST_P(ReadingReportTest, RouteRows)
{
    MeterReadingRouteCompute(db(), "2", "200903", kToday);
    // Route 1 has three bills but a count of 2, while its volume 25 = 20 + 5 still includes the
    // bill left out of the count. Route 2 shows "-", a Null volume, not 0.
    EXPECT_EQ(cbpb(), (QStringList{"1|张三|2|1|1|25", "2|李四|0|0|0|-", "99|合计|2|1|1|25"}));
    MeterReadingRouteCompute(db(), QString(), "200903", kToday);
    // The two routes numbered 1 stay separate rows, one for each reader, and the total is 25 + 3 =
    // 28.
    EXPECT_EQ(cbpb(), (QStringList{"1|张三|2|1|1|25", "2|李四|0|0|0|-", "1|王五|1|1|0|3", "99|合计|3|2|1|28"}));
    // For a past month the total row carries no route number, where the current month writes 99.
    MeterReadingRouteCompute(db(), "2", "200902", kToday);
    EXPECT_EQ(cbpb(), (QStringList{"1|张三|1|1|0|7", "2|李四|0|0|0|-", "-|合计|1|1|0|7"}));
    MeterReadingRouteCompute(db(), QString(), "200902", kToday);
    EXPECT_EQ(cbpb().first(), "1|张三|0|0|0|7");
    EXPECT_THROW(MeterReadingRouteCompute(db(), "2", "2009-3", kToday), UserError);
}

// Guards against types without volume listed and the description not trimmed.
TEST_P(ReadingReportTest, TypeRows)
{
    MeterReadingTypeCompute(db(), "2", "200903", kToday);
    // Money is volume times unit price: 20 × 1.5 = 30 and 5 × 2.8 = 14, together 44.
    EXPECT_EQ(rowsOf(db(), "select ysxz,yssm,sfdj,byys,bysf from cbpb1 order by rid"),
              (QStringList{"居民|生活用水|1.5|20|30", "非居民|经营用水|2.8|5|14", "合计|-|-|25|44"}));
    // An office without bills leaves the table empty, without even a total row.
    MeterReadingTypeCompute(db(), "4", "200903", kToday);
    EXPECT_TRUE(rowsOf(db(), "select * from cbpb1").isEmpty());
}

// Guards against the criteria cases: the unpaid box read only for a customer type alone, the eighth
// combination, an emptied type box and a size that is no number.
TEST_P(ReadingReportTest, CustomerQueryCases)
{
    put(db(), "YHXZK", {{"KHXZ", 3}, {"HZHY", "单位"}});
    // With the next row this gives customer type 3 one unpaid and one paid bill that also differ
    // in size and water type, so each criterion selects a different set. Office 2 then has five
    // bills, with volume 20 + 5 + 2.6 + 1 = 28.6.
    bill(db(), "sf", {{"YHXZ", 3}, {"SFBZ", 0}, {"BYYS", 2.6}, {"SSJE", 10.5}, {"SBKJ", 20}});
    bill(db(), "sf", {{"YHXZ", 3}, {"SFBZ", 2}, {"BYYS", 1.0}, {"SSJE", 4.0}, {"SBKJ", 15}, {"YSXZ", "2"}});
    const struct {
        const char *type, *customer, *size;
        bool unpaid;
        QStringList figures;
    } cases[] = {
        {"全部", "全部", "全部", true, {"5", "28.6", "14.50"}},
        {"全部", "单位", "全部", true, {"1", "3", "10.50"}},
        {"全部", "单位", "全部", false, {"2", "3.6", "14.50"}},
        {"全部", "单位", "20", true, {"1", "2.6", "10.50"}},
        {"非居民", "全部", "全部", true, {"2", "6", "4.00"}},
        {"非居民", "全部", "15", true, {"1", "1", "4.00"}},
        {"无此性质", "全部", "全部", true, {"5", "28.6", "14.50"}},
        {"", "全部", "全部", true, {"0", "0", "0"}},
    };
    // The first case ticks unpaid and still counts all five bills, since no customer type is
    // chosen. With 单位 alone the tick cuts two bills to one, and the volume 2.6 is shown as 3. An
    // unknown water type acts like 全部, but an empty one finds nothing.
    for (const auto& c : cases) {
        const CustomerQuery q = BuildCustomerQuery(db(), "2", c.type, c.customer, c.size, c.unpaid);
        const CustomerSummary s = SummariseCustomers(db(), q);
        EXPECT_EQ((QStringList{s.count, s.volume, s.amount}), c.figures) << c.type << c.customer << c.size << c.unpaid;
    }
    EXPECT_THROW(BuildCustomerQuery(db(), "2", "全部", "全部", "大", true), UserError);
}

class WaterSalesTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec("delete from sf"); // the seed row
        put(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.8}, {"SM", "经营用水"}, {"SH", 0.0}});
        // Unpaid, with ZNYF 0: its 10 × 1.5 = 15 is this year's arrears. The row with ZNYF 5 below
        // puts 20 × 1.5 = 30 into the earlier years' columns, which makes 45 in all.
        bill(db(), "sf", {{"BYYS", 10.0}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"WSCLF", 2.7}, {"WSF", 3.0}, {"SFBZ", 0}, {"SSJE", 20.0}, {"ZNYF", 0}});
        bill(db(), "sf", {{"YSXZ", "2"}, {"BYYS", 5.0}, {"SSSL", 5.0}, {"SFDJ", 2.8}, {"SSJE", 14.0}});
        bill(db(), "sf", {{"SSSL", 20.0}, {"SFDJ", 1.5}, {"WSF", 1.0}, {"SFBZ", 0}, {"SSJE", 30.0}, {"ZNYF", 5}});
        bill(db(), "sf", {{"BMDM", "3"}, {"BYYS", 50.0}, {"SSSL", 50.0}, {"SFDJ", 1.5}});
        bill(db(), "dak1", {{"BYYS", 8.0}, {"CBRQ", QDate(2009, 1, 20)}, {"WSCLF", 1.0}, {"WSF", 2.0}});
        // Last year's bill must stay out of the year's volume, which is 10 + 8 = 18 for this type.
        bill(db(), "dak1", {{"BYYS", 80.0}, {"CBRQ", QDate(2008, 1, 20)}});
        put(db(), "xjk3", journalRow({{"YSXZ", "2"}, {"SSSL", 5.0}, {"SFDJ", 2.8}, {"ZNJ", 0.5}, {"SSJE", 14.5}, {"SFRQ", QDate(2009, 3, 10)}}));
        put(db(), "yhht1", journalRow({{"YSXZ", "1"}, {"SSSL", 8.0}, {"SFDJ", 1.5}, {"WSF", 2.0}, {"SSJE", 14.0}, {"SFRQ", QDate(2009, 1, 15)}}));
        put(db(), "tsda3", journalRow({{"YSXZ", "1"}, {"SSSL", 9.0}, {"SFDJ", 1.5}, {"HDRQ", QDate(2009, 3, 10)}})); // not receipted
    }
    QStringList kspb()
    {
        return rowsOf(db(), "select sm,sfdj,cbsl,bysf,bncbsl,bnsf,byssje,bysssl,bnssje,bnsssl,bnqfje,snqfje,wnqfje,qbqfje from kspb order by sh");
    }
};

RAVIK_DB_TEST_SUITE(WaterSalesTest);

// Guards against the sales, collections and arrears going to the wrong rows, months or years, the
// zero-row rule, and the subtotal and total sums.
TEST_P(WaterSalesTest, OneOfficeRows)
{
    WaterSalesReportCompute(db(), "2", "200903", kToday);
    // The total adds the surcharge rows to the water subtotal: 29 + 2.7 + 4 = 35.7 for the month's
    // sales. The late fee of 0.5 has its own row, so the month's receipts are 14 for water and
    // 14.5 overall.
    EXPECT_EQ(kspb(), (QStringList{"生活用水|1.5|10|15|18|27|0|0|12|8|15|30|30|45", "经营用水|2.8|5|14|5|14|14|5|14|5|0|0|0|0",
                                   "合计|-|15|29|23|41|14|5|26|13|15|30|30|45", "污水处理费|-|0|2.7|0|3.7|0|0|0|0|2.7|0|0|2.7",
                                   "卫生费|-|0|4|0|6|0|0|2|0|3|1|1|4", "违约金|-|0|0|0|0|0.5|0|0.5|0|0|0|0|0",
                                   "总计|-|15|35.7|23|50.7|14.5|5|28.5|13|20.7|31|31|51.7"}));
    WaterSalesReportCompute(db(), QString(), "200903", kToday);
    // Without an office the subtotal is labelled 小计 instead of 合计, and office 3 adds 50 to the
    // volume and 75 to the money.
    EXPECT_EQ(kspb()[2], "小计|-|65|104|73|116|14|5|26|13|15|30|30|45");
    EXPECT_THROW(WaterSalesReportCompute(db(), "2", "200913", kToday), UserError);
    // The refused period must leave the earlier result in place; the 小计 label shows that it is
    // still the all-offices run.
    EXPECT_EQ(kspb()[2].section('|', 0, 0), "小计");
}

// Guards against the window's print texts and the export's file and headings.
TEST_P(WaterSalesTest, WindowPrintsAndExports)
{
    ScopedProgramFolder folder;
    copyTemplates(folder, {"水量销售及回收报表.FR3"});
    ScopedClock clock{QDateTime(kToday, QTime(9, 0))};
    ScopedPrompter prompter;
    auto opener = std::make_unique<RecordingShellOpener>();
    // Ownership moves to ShellOpener in the next step, so this raw pointer is the way to reach the
    // recorder afterwards. The list of opened files is copied before another opener is installed.
    RecordingShellOpener* opened = opener.get();
    ShellOpener::install(std::move(opener));
    ScopedLogin login(settings(), "2", true);
    // ScopedLogin registers a pointer to its ctx, so changes made here are seen by windows opened
    // later.
    login.ctx.OperatorName = "王会计";
    login.ctx.ProgramFolder = folder.path();
    {
        TForm4101 w;
        EXPECT_EQ(w.grid()->rowCount(), 0);
        w.findChild<QPushButton*>("TeThemeButton3")->click();
        // Two water types, their subtotal, three surcharge rows and the total.
        ASSERT_EQ(w.grid()->rowCount(), 7);
        EXPECT_EQ(w.grid()->item(2, 0)->background().color(), QColor(166, 202, 240));
        EXPECT_EQ(w.grid()->item(0, 3)->text(), "15.00");
        ScopedPrintCapture capture;
        w.findChild<QPushButton*>("TeThemeButton1")->click();
        ASSERT_EQ(capture.documents().size(), 1);
        const auto& doc = capture.documents()[0];
        EXPECT_EQ(doc.text("Memo1"), "2009年03月份客户服务中心水量销售及回收报表");
        EXPECT_EQ(doc.text("Memo28"), "客户服务中心");
        EXPECT_EQ(doc.text("Memo29"), "2009年03月份");
        EXPECT_EQ(doc.text("Memo37"), "王会计");
        EXPECT_EQ(doc.rows().size(), 7);
        w.findChild<QPushButton*>("TeThemeButton4")->click();
        // A desktop with no program for the sheet: the clerk is told, and where the file is.
        opened->opens = false;
        w.findChild<QPushButton*>("TeThemeButton4")->click();
    }
    const QStringList openedFiles = opened->opened;
    ShellOpener::install(nullptr);
    const QString file = folder.file("txt/选定数据导出.xls");
    ASSERT_EQ(openedFiles, QStringList({file, file}));
    const QString offer = "数据导出成功位置在" + folder.path() + "txt/按确认直接打开文件或取消以后打开！";
    // Both exports ask before opening, and the refused opening adds a third message. The recorder
    // lists the file twice because a refused attempt is recorded as well.
    EXPECT_EQ(prompter->texts(),
              QStringList({offer, offer, "本机没有可以打开此文件的程序，文件在：" + QDir::toNativeSeparators(file)}));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("09080800")));
    for (const char* heading : {"项目", "本月售水量 (方)", "累计欠费金额 (元)"})
        EXPECT_TRUE(bytes.contains(toGbk(QString::fromUtf8(heading)))) << heading;
    EXPECT_TRUE(bytes.contains(toGbk("总计")));
}

// Guards against figures shown with float noise ("2505.7200000000003") in the grid and the print,
// where the noise broke the printed total rows over two lines, and an export that carried money
// with a third decimal and dropped the units from its headings.
TEST_P(WaterSalesTest, FiguresShowTheDecimalsTheyHave)
{
    db().exec("delete from sf");
    bill(db(), "sf", {{"BYYS", 2500.3}, {"SFDJ", 1.5}});
    bill(db(), "sf", {{"YSXZ", "2"}, {"BYYS", 5.42}, {"SFDJ", 2.8}}); // sold for 15.176
    ScopedProgramFolder folder;
    copyTemplates(folder, {"水量销售及回收报表.FR3"});
    ScopedClock clock{QDateTime(kToday, QTime(9, 0))};
    ScopedPrompter prompter;
    ScopedLogin login(settings(), "2", true);
    TForm4101 w;
    w.findChild<QPushButton*>("TeThemeButton3")->click();
    // Compared exactly, on purpose: if the stored sum were already rounded, the display checks
    // below would prove nothing.
    ASSERT_EQ(db().scalar("select cbsl from kspb where sm='合计'").toDouble(), 2500.3 + 5.42); // the noise is stored

    QHash<QString, QStringList> grid; // sm -> cbsl, bysf
    for (int r = 0; r < w.grid()->rowCount(); ++r)
        grid.insert(w.grid()->item(r, 0)->text(), {w.grid()->item(r, 2)->text(), w.grid()->item(r, 3)->text()});
    EXPECT_EQ(grid.value("经营用水"), (QStringList{"5.42", "15.18"}));
    // The money is 3750.45 + 15.176 = 3765.626, shown as 3765.63. With no surcharges on these
    // bills, 总计 has the same figures.
    EXPECT_EQ(grid.value("合计"), (QStringList{"2505.72", "3765.63"}));
    EXPECT_EQ(grid.value("总计"), (QStringList{"2505.72", "3765.63"}));
    // On the clerks' 1366×768 screen every column shows whole, the last one too.
    w.resize(1366, 698);
    // The column positions and the viewport width are meaningful only after the window has been
    // shown and its layout events handled.
    w.show();
    QCoreApplication::processEvents();
    const int last = w.grid()->columnCount() - 1;
    EXPECT_LE(w.grid()->columnViewportPosition(last) + w.grid()->columnWidth(last), w.grid()->viewport()->width());
    keepScreenshot(w, "TForm4101.png");

    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    const auto& texts = capture.documents()[0].pages.value(0).texts;
    for (const char* label : {"合计", "总计"}) {
        SCOPED_TRACE(label);
        // Printed texts carry no row number, so the row is found by its label and its other cells
        // by having the same top edge.
        const auto row = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.name == "Memo74" && t.text == label; });
        ASSERT_NE(row, texts.end());
        QStringList printed;
        for (const auto& t : texts)
            if (qAbs(t.rect.top() - row->rect.top()) < 0.01) {
                printed << t.text;
                EXPECT_TRUE(t.fitsWidth) << t.name.toStdString() << " " << t.text.toStdString();
            }
        // The empty second text is the unit price, which total rows do not have.
        EXPECT_EQ(printed.mid(0, 4), (QStringList{label, "", "2505.72", "3765.63"}));
    }

    const QString file = folder.file("sheet.xls");
    ExportWaterSalesSheet(db(), file);
    const auto sheet = readWorksheet(file);
    if (!sheet)
        GTEST_SKIP() << "python3 with xlrd not available";
    ASSERT_GE(sheet->rows.size(), 4);
    QStringList headings;
    for (const QJsonValue& v : sheet->rows[0].toArray())
        headings << v.toString();
    EXPECT_EQ(headings, (QStringList{"项目", "单价", "本月售水量 (方)", "本月售水金额 (元)", "本年售水量 (方)", "本年售水金额 (元)",
                                     "本月实收金额 (元)", "本月实收水量 (方)", "本年实收金额 (元)", "本年实收水量 (方)",
                                     "本年欠费金额 (元)", "往年欠费金额 (元)", "上年欠费金额 (元)", "累计欠费金额 (元)"}));
    QHash<QString, QJsonArray> exported;
    for (const QJsonValue& v : sheet->rows)
        exported.insert(v.toArray().at(0).toString(), v.toArray());
    // The sheet must hold the rounded number itself, not 15.176 with a display format.
    EXPECT_EQ(exported.value("经营用水").at(3).toDouble(), 15.18);
    EXPECT_EQ(exported.value("合计").at(2).toDouble(), 2505.72);
    EXPECT_EQ(exported.value("总计").at(3).toDouble(), 3765.63);
}

// Guards against the reading window's tabs drifting apart and the print reading the wrong table.
TEST_P(ReadingReportTest, ReadingWindowTabs)
{
    ScopedProgramFolder folder;
    copyTemplates(folder, {"抄表统计报表.FR3"});
    ScopedClock clock{QDateTime(kToday, QTime(9, 0))};
    ScopedPrompter prompter;
    ScopedLogin login(settings(), "2", true);
    TForm45 w;
    EXPECT_EQ(w.grid()->rowCount(), 3);
    auto* office2 = w.findChild<QComboBox*>("ComboBox4");
    office2->setCurrentText(kAllOffices);
    // Qt emits textActivated for a user's choice but not for setCurrentText, so the test sends it
    // itself to bring the other tab's office box along.
    emit office2->textActivated(kAllOffices);
    EXPECT_EQ(w.officeList()->currentText(), kAllOffices);
    w.findChild<QPushButton*>("Button1")->click();
    EXPECT_EQ(w.findChild<QTableWidget*>("DBGrid2")->rowCount(), 3);
    // A recomputed route tab would have four rows for all offices, as RouteRows shows, so three
    // means the old result is still displayed.
    EXPECT_EQ(w.grid()->rowCount(), 3); // the route tab is not recomputed
    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("BitBtn1")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents()[0].text("Memo1"), "2009年03月份各营业所抄表统计报表");
    EXPECT_EQ(capture.documents()[0].rows().size(), 3);
    EXPECT_TRUE(prompter->shown.empty());
}

// Guards against the query window's figures and its print of the current criteria.
TEST_P(ReadingReportTest, CustomerQueryWindow)
{
    ScopedProgramFolder folder;
    copyTemplates(folder, {"按性质查询报表.FR3"});
    ScopedPrompter prompter;
    ScopedLogin login(settings(), "2", true);
    TForm96 w;
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(w.figures(), (QStringList{"3", "25", "0.00"}));
    EXPECT_EQ(w.findChild<QTableView*>("DBGrid1")->model()->rowCount(), 3);
    // Changed without running the query again. The print then takes its rows from the new
    // criteria, one bill, while Memo10 still has the count 3 of the last query.
    w.findChild<QComboBox*>("ComboBox1")->setCurrentText("非居民");
    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("BitBtn3")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents()[0].text("Memo1"), "按性质查询用户报表");
    EXPECT_EQ(capture.documents()[0].text("Memo10"), "3");
    EXPECT_EQ(capture.documents()[0].rows().size(), 1);
    w.findChild<QComboBox*>("ComboBox3")->setCurrentText("大");
    w.findChild<QPushButton*>("BitBtn1")->click();
    // A size that is not a number resets the figures and is reported through the prompter, rather
    // than leaving the earlier result on display.
    EXPECT_EQ(w.figures(), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(prompter->texts(), QStringList{"“大”不是有效的水表口径"});
}

} // namespace
