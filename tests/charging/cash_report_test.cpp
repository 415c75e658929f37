#include "core/ui/bill_row_grid.h"
#include "accounts/windows/customer_detail_window.h"
#include "charging/cash_report.h"
#include "charging/windows/cash_report_window.h"
#include "core/filter/filter_queries.h"
#include "core/ui/record_store.h"
#include "tests/printing/printing_support.h"
#include "tests/printing/window_support.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/worksheet_reader.h"

#include <QJsonValue>
#include <atomic>
#include <QPushButton>
#include <QTableWidget>
#include <QTableView>
#include <QLabel>
#include <QStatusBar>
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

// The status values: cancelled rows count nowhere; station and operator choices narrow them;
// every amount shows cents, the cheques' too.
TEST_P(CashReportTest, StatusValuesByStationAndOperator)
{
    EXPECT_EQ(values(OpeningCashStatus(db(), day())), QStringList({"2", "27.75", "1", "10.00", "4.00", "37.75"}));
    EXPECT_EQ(values(StationCashStatus(db(), day(), StationChoice::One)), QStringList({"1", "20.50", "0", "0.00", "3.00", "20.50"}));
    EXPECT_EQ(values(StationCashStatus(db(), day(), StationChoiceOf("二号机"))), QStringList({"1", "7.25", "1", "10.00", "1.00", "17.25"}));
    EXPECT_EQ(values(OperatorCashStatus(db(), day(), "赵六")), QStringList({"1", "7.25", "1", "10.00", "1.00", "17.25"}));
    EXPECT_EQ(CashOperators(db(), day()), QStringList({"全部", "王五", "赵六"}));
    const CashPeriod empty{QDate(2026, 5, 8), QDate(2026, 5, 8), "1"};
    EXPECT_EQ(values(OpeningCashStatus(db(), empty)), QStringList({"0", "0.00", "0", "0.00", "0.00", "0.00"}));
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
// and cancelled rows included; amounts carry two decimals whatever the stored doubles hold
// (10.5 x 3.37 is 35.385, 0.1 + 0.2 is 0.30000000000000004); a real reader reads it.
TEST_P(CashReportTest, ExportWritesTheFifteenColumns)
{
    journal("100009", 3, 0, 1, "王五", QVariant(), 0);
    db().exec("update xjk5 set BMDM='2', SSSL=10.5, SFDJ=3.37, WSF=0.1, WSQF=0.2 where SBBH='100009'");
    const QString path = ExportCashList(db(), day(), printing.folder.path());
    const auto sheet = test::readWorksheet(path);
    if (!sheet)
        GTEST_SKIP() << "python3 with xlrd not available";
    ASSERT_EQ(sheet->rows.size(), 6); // header and five rows of the day
    QStringList header;
    for (const QJsonValue& v : sheet->rows[0].toArray())
        header << v.toString();
    EXPECT_EQ(header.join('|'), "水表编号|用户名称|违约金|污水处理费|拆装费|收费日期|发票号码|应收水费|收费员|备注|现金或支票|卫生费|代收票号|消防水费|应收金额");
    const QJsonArray last = sheet->rows[5].toArray();
    EXPECT_EQ(last.at(0).toString(), "100009");
    EXPECT_EQ(last.at(7).toDouble(), 35.39);
    EXPECT_EQ(last.at(11).toDouble(), 0.3);
    EXPECT_EQ(last.at(14).toDouble(), 3.0);
}

// Guards against an edited invoice or receipt number overwriting what another workstation did to
// the row since the list read it: only the typed number is written, and a row whose amounts or
// cancellation changed, or that is gone, is refused; a number longer than its column is refused.
TEST_P(CashReportTest, TypedNumbersAreWrittenAloneAndOnlyToAnUnchangedRow)
{
    const auto loaded = [&](const QString& meter) {
        return readRecords(db(), "select * from xjk5 where SBBH=:m", {{":m", meter}}).value(0);
    };
    const struct {
        const char* meter;
        const char* column;
        const char* typed;
        const char* meanwhile; // another workstation's change after the list was read
        const char* stored;    // FPBH|WSFP afterwards
        bool refused;
    } cases[] = {
        {"100001", "FPBH", "0001234", nullptr, "0001234|-", false},
        {"100001", "WSFP", "D0005", nullptr, "100001|D0005", false},
        {"100001", "FPBH", "0001234", "update xjk5 set WSFP='D0009' where SBBH='100001'", "0001234|D0009", false},
        {"100001", "FPBH", "", nullptr, "-|-", false},
        {"100001", "FPBH", "0001234", "update xjk5 set SSJE=21 where SBBH='100001'", "100001|-", true},
        {"100001", "FPBH", "0001234", "update xjk5 set SFYX='注销' where SBBH='100001'", "100001|-", true},
        {"100001", "FPBH", "0001234", "delete from xjk5 where SBBH='100001'", "", true},
        {"100001", "WSFP", "123456789", nullptr, "100001|-", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        db().exec("delete from xjk5");
        journal(c.meter, 20.5, 0, 1, "王五", QVariant(), 3);
        const QVariantMap row = loaded(c.meter);
        if (c.meanwhile) {
            auto other = testDb_->open();
            other->exec(QString::fromUtf8(c.meanwhile));
        }
        bool refused = false;
        try {
            SaveJournalNumber(db(), "xjk5", row, c.column, QString::fromUtf8(c.typed));
        } catch (const UserError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(test::rowsOf(db(), "select FPBH, WSFP from xjk5").join(' '), QString::fromUtf8(c.stored));
    }

    // A write the database refuses changes nothing.
    db().exec("delete from xjk5");
    journal("100001", 20.5, 0, 1, "王五", QVariant(), 3);
    const QVariantMap row = loaded("100001");
    test::refuseWrites(db(), "xjk5", "update");
    EXPECT_THROW(SaveJournalNumber(db(), "xjk5", row, "FPBH", "0001234"), UserError);
    EXPECT_EQ(value("select FPBH from xjk5"), "100001");
}

// A typed number another journal row of the month carries (on its own or in its list of
// sheets, cancelled or not) is refused as the payment refuses it, naming that row; a number of
// another department or of the same month of another year is free. Two clerks typing the same
// number into two rows at once: one of them is refused.
TEST_P(CashReportTest, TypedNumberAnotherRowCarriesIsRefused)
{
    const auto add = [&](const QString& meter, const QDate& day, const QString& dept, const QVariant& fpbh,
                         const QVariant& wsfp, const QVariant& sfyx = {}) {
        db().exec("insert into xjk5 (SBBH, SSJE, SFRQ, SKY, BMDM, FPBH, WSFP, SFYX) values (:m, 22, :d, '王五', :b, :f, :w, :y)",
                  {{":m", meter}, {":d", db().dateValue(day)}, {":b", dept}, {":f", fpbh}, {":w", wsfp}, {":y", sfyx}});
    };
    const QString held = "水表%1的收费记录（%2，王五）";
    const struct {
        const char* column;
        const char* typed;
        QString refusal; // empty: saved
    } cases[] = {
        {"FPBH", "0001001", "发票号0001001已由" + held.arg("400051", "2026-05-31") + "使用，请改正发票编号！"},
        {"FPBH", "1001", "发票号0001001已由" + held.arg("400051", "2026-05-31") + "使用，请改正发票编号！"},
        {"FPBH", "0001004;0001003", "发票号0001003已由" + held.arg("400052", "2026-05-02") + "使用，请改正发票编号！"},
        {"FPBH", "0001007", "发票号0001007已由" + held.arg("400053", "2026-05-31") + "使用，请改正发票编号！"},
        {"WSFP", "0000500", "代收票号0000500已由" + held.arg("400051", "2026-05-31") + "使用，请改正代收票号！"},
        {"FPBH", "0001005", ""}, // another department
        {"FPBH", "0001006", ""}, // May of last year
        {"FPBH", "0001000", ""}, // the row's own
        {"FPBH", "00_1001", ""}, // no pattern
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        db().exec("delete from xjk5");
        add("400050", QDate(2026, 5, 31), "1", "0001000", QVariant());
        add("400051", QDate(2026, 5, 31), "1", "0001001", "0000500");
        add("400052", QDate(2026, 5, 2), "1", "0001002;0001003", QVariant());
        add("400053", QDate(2026, 5, 31), "1", "0001007", QVariant(), "注销");
        add("400054", QDate(2026, 5, 31), "2", "0001005", QVariant());
        add("400055", QDate(2025, 5, 31), "1", "0001006", QVariant());
        const QVariantMap row = readRecords(db(), "select * from xjk5 where SBBH='400050'").first();
        QString refusal;
        try {
            SaveJournalNumber(db(), "xjk5", row, c.column, QString::fromUtf8(c.typed));
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(value(QString("select coalesce(%1, '-') from xjk5 where SBBH='400050'").arg(c.column)),
                  c.refusal.isEmpty() ? QString::fromUtf8(c.typed) : QString(c.column == std::string("FPBH") ? "0001000" : "-"));
    }

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from xjk5");
        add("400050", QDate(2026, 5, 31), "1", "0001000", QVariant());
        add("400051", QDate(2026, 5, 31), "1", "0001001", QVariant());
        const QList<QVariantMap> rows = readRecords(db(), "select * from xjk5 order by SBBH");
        std::atomic<int> next{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& own) {
            SaveJournalNumber(own, "xjk5", rows[next++], "FPBH", "0009999");
        });
        EXPECT_EQ(int(outcome[0] == QString()) + int(outcome[1] == QString()), 1);
        EXPECT_EQ(value("select count(*) from xjk5 where FPBH='0009999'"), "1");
    }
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

// The window opens on today's figures. Guards against readings and volumes rounded to whole
// numbers (3500.5 shown as 3501), a footer apart from the columns, and numbers that could not be
// typed over in the list.
TEST_P(CashReportTest, WindowShowsTodaysFigures)
{
    db().exec("update xjk5 set SYXD=3355, BYXD=3500.5, SSSL=145.5, BYYS=145.5 where SBBH='100001'");
    TForm101 w;
    EXPECT_EQ(w.status().total, "37.75");
    QAbstractItemModel* m = w.grid()->model();
    ASSERT_EQ(m->rowCount(), 4);
    QStringList captions;
    for (int c = 0; c < m->columnCount(); ++c)
        captions << m->headerData(c, Qt::Horizontal).toString();
    const auto column = [&](const char* caption) { return int(captions.indexOf(QString::fromUtf8(caption))); };
    int first = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, column("水表编号")).data().toString() == "100001")
            first = r;
    ASSERT_GE(first, 0);
    EXPECT_EQ(m->index(first, column("本月行度")).data().toString(), "3500.5");
    EXPECT_EQ(m->index(first, column("上月行度 ")).data().toString(), "3355");
    EXPECT_EQ(m->index(first, column("实收水量")).data().toString(), "145.5");
    EXPECT_EQ(m->index(first, column("本月用水")).data().toString(), "145.5");
    EXPECT_EQ(m->index(first, column("实收金额")).data().toString(), "20.50");

    // The footer row stands under its columns: the count, the amount and the volume of the valid
    // payments (the cancelled 99.00 is listed, not summed).
    auto* footer = w.list()->footer();
    ASSERT_TRUE(footer->isVisibleTo(&w));
    EXPECT_EQ(footer->item(0, column("发票编号"))->text(), "3");
    EXPECT_EQ(footer->item(0, column("实收金额"))->text(), "37.75");
    EXPECT_EQ(footer->item(0, column("实收水量"))->text(), "165.5");
    EXPECT_EQ(footer->item(0, column("实收金额"))->text(), w.status().total);
    // The status line shows every amount with cents.
    QStringList status;
    for (QLabel* l : w.findChild<QStatusBar*>("StatusBar1")->findChildren<QLabel*>())
        status << l->text();
    EXPECT_EQ(status.join(""), "现金户数：2现金金额：27.75支票户数：1支票金额：10.00代收金额：4.00总金额：37.75");

    // Invoice and receipt numbers are typed over in place and written to the journal row.
    for (int c = 0; c < m->columnCount(); ++c)
        EXPECT_EQ(bool(m->flags(m->index(first, c)) & Qt::ItemIsEditable), c == column("发票编号") || c == column("代收发票"))
            << captions[c].toStdString();
    EXPECT_TRUE(m->setData(m->index(first, column("发票编号")), "0007001", Qt::EditRole));
    EXPECT_TRUE(m->setData(m->index(first, column("代收发票")), "D01", Qt::EditRole));
    EXPECT_EQ(test::rowsOf(db(), "select FPBH, WSFP from xjk5 where SBBH='100001'"), QStringList{"0007001|D01"});
    EXPECT_EQ(m->index(first, column("发票编号")).data().toString(), "0007001");
    test::keepScreenshot(w, "TForm101.png");

    // 明细 shows the current row in the detail view (it opened nothing before).
    w.grid()->setCurrentIndex(m->index(first, 0));
    QString shown;
    test::onNextDialog([&](QDialog* d) {
        shown = d->objectName() + " " + static_cast<CustomerDetailView*>(d)->valueText("用户名称：");
    });
    w.findChild<QPushButton*>("TeThemeButton4")->click();
    EXPECT_EQ(shown, "TForm90 张三");

    // A row changed by another workstation since the list was read is refused with a message.
    db().exec("update xjk5 set SSJE=1 where SBBH='100001'");
    EXPECT_FALSE(m->setData(m->index(first, column("发票编号")), "0007002", Qt::EditRole));
    EXPECT_EQ(value("select FPBH from xjk5 where SBBH='100001'"), "0007001");
    EXPECT_EQ(prompter->shown.size(), 1u);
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
