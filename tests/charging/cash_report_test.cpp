#include "charging/cash_report.h"
#include "charging/tform101.h"
#include "core/filter/filter_queries.h"
#include "tests/printing/printing_support.h"
#include "tests/printing/window_support.h"

#include <QProcess>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class CashReportTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        // Cash, cheque and cancelled rows of 2026-05-06, station 1 and 2, two operators.
        journal("100001", 20.5, 0, 1, "王五", QVariant(), 3);
        journal("100002", 10, 1, 2, "赵六", QVariant(), 0);
        journal("100003", 7.25, 0, 2, "赵六", QVariant(), 1);
        journal("100004", 99, 0, 1, "孙七", "注销", 0);
        journal("100005", 5, 0, 1, "王五", QVariant(), 0, QDate(2026, 5, 7));
    }
    void journal(const QString& meter, double amount, int zffs, int station, const QString& op, const QVariant& sfyx,
                 double sanitation, const QDate& day = QDate(2026, 5, 6))
    {
        db().exec("insert into xjk5 (SBBH, YHMC, SSJE, SSSL, SFDJ, ZFFS, SZCZ, SKY, SFYX, WSF, SFRQ, BMDM, YSXZ, FPBH) values "
                  "(:m, '张三', :a, 10, 1, :z, :s, :o, :y, :w, :d, '1', '1', :m)",
                  {{":m", meter}, {":a", amount}, {":z", zffs}, {":s", station}, {":o", op}, {":y", sfyx}, {":w", sanitation},
                   {":d", db().dateValue(day)}});
    }
    CashPeriod day() { return {QDate(2026, 5, 6), QDate(2026, 5, 6), "1"}; }
    static QStringList values(const CashStatus& s)
    {
        return {s.cashCount, s.cashAmount, s.chequeCount, s.chequeAmount, s.collected, s.total};
    }
};

} // namespace

// The status values: cancelled rows count nowhere; station and operator choices narrow them.
TEST_P(CashReportTest, StatusValuesByStationAndOperator)
{
    EXPECT_EQ(values(OpeningCashStatus(db(), day())), QStringList({"2", "27.75", "1", "10", "4", "37.75"}));
    EXPECT_EQ(values(StationCashStatus(db(), day(), StationChoice::One)), QStringList({"1", "20.50", "0", "0", "3.00", "20.50"}));
    EXPECT_EQ(values(StationCashStatus(db(), day(), StationChoiceOf("二号机"))), QStringList({"1", "7.25", "1", "10.00", "1.00", "17.25"}));
    EXPECT_EQ(values(OperatorCashStatus(db(), day(), "赵六")), QStringList({"1", "7.25", "1", "10.00", "1.00", "17.25"}));
    EXPECT_EQ(CashOperators(db(), day()), QStringList({"全部", "王五", "赵六"}));
    const CashPeriod empty{QDate(2026, 5, 8), QDate(2026, 5, 8), "1"};
    EXPECT_EQ(values(OpeningCashStatus(db(), empty)), QStringList({"0", "0", "0", "0", "0", "0.00"}));
    const CashStatus s = OpeningCashStatus(db(), day());
    EXPECT_EQ(CashReportVariable("tjsd", day(), s, ""), "2026年5月6日至2026年5月6日");
    EXPECT_EQ(CashReportVariable("JE1", day(), s, ""), "10.00");
    EXPECT_EQ(CashReportVariable("JE3", day(), s, ""), "37.75");
}

// The summary by water-use type replaces whatever djpb held with one row per type and a total.
TEST_P(CashReportTest, SummaryByTypeRefillsDjpb)
{
    db().exec("insert into djpb (YSXZ, SSJE) values ('旧', 1)");
    const QString sql = RefreshCashByType(db(), day());
    EXPECT_EQ(value("select count(*) from djpb where YSXZ='旧'"), "0");
    const int types = db().scalar("select count(*) from ysxzk").toInt();
    EXPECT_EQ(value("select count(*) from djpb"), QString::number(types + 1));
    EXPECT_EQ(db().scalar("select SSJE from djpb where YSXZ='合计'").toDouble(), 37.75);
    EXPECT_GE(db().scalar("select count(*) from (" + sql.section(" order by", 0, 0) + ") x").toInt(), 1);
}

// The export holds the header in order and one row per journal row of the period, every office
// and cancelled rows included; a real reader reads it.
TEST_P(CashReportTest, ExportWritesTheFifteenColumns)
{
    journal("100009", 3, 0, 1, "王五", QVariant(), 0);
    db().exec("update xjk5 set BMDM='2' where SBBH='100009'");
    const QString path = ExportCashList(db(), day(), printing.folder.path());
    QProcess p;
    p.start("python3", {"-c", "import sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                              "print('|'.join(s.row_values(0))); print(s.nrows)", path});
    ASSERT_TRUE(p.waitForFinished(20000));
    if (p.exitCode() != 0)
        GTEST_SKIP() << "python3 with xlrd not available";
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n');
    EXPECT_EQ(out.value(0), "水表编号|用户名称|违约金|污水处理费|拆装费|收费日期|发票号码|应收水费|收费员|备注|现金或支票|卫生费|代收票号|消防水费|应收金额");
    EXPECT_EQ(out.value(1), "6"); // header and five rows of the day
}

// Search and removal: routes 1..14 by number, other texts by name or address; only a cancelled
// row is removed.
TEST_P(CashReportTest, SearchAndRemoveCancelled)
{
    const ListQuery q = SearchCashRecords(db(), day(), "100002");
    EXPECT_EQ(db().scalar("select count(*) from (" + q.sql.section(" order by", 0, 0) + ") x", q.binds).toInt(), 1);
    const QVariant valid = db().scalar("select rid from xjk5 where SBBH='100001'");
    const QVariant cancelled = db().scalar("select rid from xjk5 where SBBH='100004'");
    EXPECT_FALSE(DeleteCancelledRow(db(), day(), valid));
    EXPECT_TRUE(DeleteCancelledRow(db(), day(), cancelled));
    EXPECT_EQ(value("select count(*) from xjk5"), "4");
}

// The window opens on today's figures.
TEST_P(CashReportTest, WindowShowsTodaysFigures)
{
    TForm101 w;
    EXPECT_EQ(w.status().total, "37.75");
    EXPECT_EQ(w.grid()->model()->rowCount(), 4);
}

// The two print buttons preview their own template over the period's rows: the detail lists the
// day's journal rows, the summary its rows by water-use type.
TEST_P(CashReportTest, PrintButtonsPreviewTheirTemplates)
{
    test::PrintingSetup printing{"现金明细表.FR3", "现金性质明细表.FR3"};
    TForm101 w;
    w.printDetail();
    w.summaryByType();
    ASSERT_EQ(printing.printed().size(), 2) << prompter->texts().join('\n').toStdString();
    EXPECT_EQ(printing.printed().at(0).templateName, "现金明细表");
    EXPECT_EQ(printing.printed().at(0).target, "preview");
    EXPECT_FALSE(printing.printed().at(0).rows().isEmpty());
    EXPECT_EQ(printing.printed().at(1).templateName, "现金性质明细表");
    EXPECT_FALSE(printing.printed().at(1).rows().isEmpty());

    printing.removeTemplate("现金明细表.FR3");
    w.printDetail();
    EXPECT_EQ(printing.printed().size(), 2);
    EXPECT_EQ(prompter->shown.size(), 1u); // the missing template said, nothing previewed
}

RAVIK_DB_TEST_SUITE(CashReportTest);
