/*
 * Checks the payment reports from the journal rows up to the printed page. Tests put payments into
 * month-numbered journals such as xjk3 and yhht3, run a compute function and compare the table it
 * fills as joined text; the window tests then open forms on such data and read the grids and the
 * captured prints. The fixtures build on one another, so a window test also has the banks and
 * payments of BankReportTest, and its figures include them. Compute must run before a result table
 * is read, and yhpb2 is shared by the bank and the bank-office reports.
 */
#include "core/report/print_capture.h"
#include "reports/collection_reports.h"
#include "reports/windows/price_report_window.h"
#include "reports/windows/charges_report_window.h"
#include "reports/windows/bank_report_window.h"
#include "reports/windows/invoice_count_window.h"
#include "reports/windows/bank_office_window.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>

using namespace ravik;
using namespace ravik::test;
using ravik::report::ScopedPrintCapture;

namespace {

// A journal row with every amount column 0 unless given.
QVariantMap paid(const QVariantMap& given)
{
    // Office 2 is the default, so a payment of another office must name it. The zeros matter
    // because in SQL one null makes a sum of columns null.
    QVariantMap row{{"BMDM", "2"}, {"SSSL", 0.0},  {"SFDJ", 0.0}, {"WSF", 0.0},  {"WSQF", 0.0},   {"WSZNJ", 0.0},
                    {"AQF", 0.0},  {"AQQF", 0.0},  {"AQZNJ", 0.0}, {"WSCLF", 0.0}, {"WSCQF", 0.0}, {"WSCZNJ", 0.0},
                    {"CZF", 0.0},  {"ZNJ", 0.0},   {"FJF", 0.0},  {"XFJE", 0.0}, {"XFQF", 0.0},   {"SSJE", 0.0}};
    // insert() replaces the value of a key that is already there, so what a test gives wins over
    // the defaults, the office included.
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Hour 0 is used with 1 April to hit the very end of March, which must fall outside the month.
QDateTime at(int y, int m, int d, int h = 10) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

// Base of the fixtures in this group. The digit in a journal's name gives the month alone, so the
// year in the bounds has to be matched against the date in the row.
class CollectionReportTest : public DbTest {
protected:
    void pay(const char* table, const QVariantMap& v) { put(db(), table, paid(v)); }
    const MonthRange march = MonthBounds("200903");
};

RAVIK_DB_TEST_SUITE(CollectionReportTest);

// Guards against cancelled, unreceipted, unconfirmed or foreign-year payments being counted, the
// fire-water volume, and subtotals or totals that do not add up.
TEST_P(CollectionReportTest, PaymentMethodRowsPerOffice)
{
    put(db(), "BMJL", {{"BMDM", "3"}, {"BMMC", "青禾收费所"}, {"BMSM", "营业"}});
    put(db(), "BMJL", {{"BMDM", "5"}, {"BMMC", "财务科"}, {"BMSM", "财务"}});
    // 100 at 1.5 gives the fee of 150. The fire amount 13.8 counts as 10 of volume (1.38 each),
    // hence 110, and 150 + 13.8 = 163.8.
    pay("xjk3", {{"SFRQ", at(2009, 3, 2)}, {"SSSL", 100.0}, {"SFDJ", 1.5}, {"XFJE", 13.8}, {"SSJE", 163.8}});
    pay("xjk3", {{"SFRQ", at(2009, 3, 2)}, {"SSSL", 9.0}, {"SSJE", 9.0}, {"SFYX", "注销"}});
    // 2.0 of fire water at 1.38 is 1.449, shown as 1.45. XFQF does not enter the XFJE column, and
    // HDBZ 1 is what makes this row count.
    pay("tsda3", {{"HDRQ", at(2009, 3, 3)}, {"XFJE", 2.0}, {"XFQF", 5.0}, {"SSJE", 10.0}, {"HDBZ", 1}});
    pay("tsda3", {{"HDRQ", at(2009, 3, 3)}, {"SSJE", 10.0}});                 // not receipted
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"SSJE", 15.0}, {"ZZBZ", "V"}});
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"SSJE", 15.0}, {"ZZBZ", "X"}});   // not confirmed
    // Lies in the same yhht3 table as the 2009 rows, so only the year in SFRQ keeps it out.
    pay("yhht3", {{"SFRQ", at(2008, 3, 4)}, {"SSJE", 15.0}, {"ZZBZ", "V"}});   // another year
    // Office 5 has BMSM 财务, so it gets no rows and its 50 stays out of the total too.
    pay("xjk3", {{"SFRQ", at(2009, 3, 2)}, {"SSJE", 50.0}, {"BMDM", "5"}});    // not an operating office
    PaymentMethodReportCompute(db(), db(), march);
    // An operating office has its four rows even when it took nothing. The total's BMDM is S,
    // which sorts after the digits; its amount is 163.8 + 10 + 15 = 188.8.
    EXPECT_EQ(rowsOf(db(), "select sm,SFFS,BYYS,SF,XFJE,JE,BMDM,xh from sfpb order by BMDM, xh"),
              (QStringList{"客户服务中心|现金收款|110|150|13.8|163.8|2|1", "-|委邮托收|1.45|0|2|10|2|2", "-|银行划款|10|15|0|15|2|3",
                           "-|小计|121.45|165|15.8|188.8|2|4", "青禾收费所|现金收款|0|0|0|0|3|1", "-|委邮托收|0|0|0|0|3|2",
                           "-|银行划款|0|0|0|0|3|3", "-|小计|0|0|0|0|3|4", "合计|-|121.45|165|15.8|188.8|S|-"}));
}

// Guards against types without a water fee staying, types of one name counted apart after the
// bank-debit pass (which gives each type its own row at its own price), the office condition
// missing, and the skda journal or cancellations being mishandled.
TEST_P(CollectionReportTest, PriceRowsPerType)
{
    put(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.8}});
    put(db(), "YSXZK", {{"YSXZ", "3"}, {"SZHY", "特种"}, {"SFDJ", 4.5}});
    put(db(), "YSXZK", {{"YSXZ", "4"}, {"SZHY", "居民"}, {"SFDJ", 1.2}});
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "1"}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"SSJE", 15.0}, {"ZZBZ", "V"}});
    // This cash of type 4 joins the 居民 row at 1.5 by name: volume 10 + 10 = 20, fee 15 + 12 = 27.
    // The bank debit of type 4 below keeps a row of its own, 5 at 1.2 = 6.
    pay("xjk3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "4"}, {"SSSL", 10.0}, {"SFDJ", 1.2}, {"SSJE", 12.0}});
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "4"}, {"SSSL", 5.0}, {"SFDJ", 1.2}, {"SSJE", 6.0}, {"ZZBZ", "V"}});
    pay("xjk3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "2"}, {"SSSL", 10.0}, {"SFDJ", 2.8}, {"SSJE", 28.0}, {"SFYX", "注销"}});
    // Marked 注销 like the xjk3 row above, yet it counts: 5 at 2.8 is the 14 of 非居民, while the 28
    // from xjk3 is left out.
    pay("skda3", {{"SFRQ", at(2009, 3, 5)}, {"YSXZ", "2"}, {"SSSL", 5.0}, {"SFDJ", 2.8}, {"SSJE", 14.0}, {"SFYX", "注销"}});
    // Without a water fee the type gets no row, but its surcharge of 4 still reaches the total: 47
    // + 4 = 51.
    pay("tsda3", {{"HDRQ", at(2009, 3, 5)}, {"YSXZ", "3"}, {"WSF", 4.0}, {"SSJE", 4.0}, {"HDBZ", 1}}); // surcharge only
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "2"}, {"SSSL", 1.0}, {"SFDJ", 2.8}, {"SSJE", 2.8}, {"ZZBZ", "V"}, {"BMDM", "9"}});
    const char* sql = "select YSXZ,BYYS,YSDJ,BYSF,WSF,SSJE from djpb order by YSDJ desc nulls last";
    PriceReportCompute(db(), db(), "2", march);
    EXPECT_EQ(rowsOf(db(), sql),
              (QStringList{"非居民|5|2.8|14|0|14", "居民|20|1.5|27|0|27", "居民|5|1.2|6|0|6", "合计|30|-|47|4|51"}));
    // With no office given, the payment of office 9 comes in as well: 非居民 goes from 5 to 6 in
    // volume and from 14 to 16.8 in fee.
    PriceReportCompute(db(), db(), QString(), march);
    EXPECT_EQ(rowsOf(db(), sql),
              (QStringList{"非居民|6|2.8|16.8|0|16.8", "居民|20|1.5|27|0|27", "居民|5|1.2|6|0|6", "合计|31|-|49.8|4|53.8"}));
    // April has no payments here, and the rows of the run before must go as well, the total row
    // included.
    PriceReportCompute(db(), db(), "2", MonthBounds("200904"));
    EXPECT_TRUE(rowsOf(db(), sql).isEmpty());
}

// Guards against the two receipt-count formulas: a payment carrying only a surcharge late fee counts.
TEST_P(CollectionReportTest, InvoiceCounts)
{
    // Counts in both columns although it is marked X and holds nothing but WSZNJ. The next row has
    // no surcharge and adds to FPSL alone, which gives 2 and 1.
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"WSZNJ", 0.5}, {"ZZBZ", "X"}});
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"SSJE", 10.0}});
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"AQF", 8.0}, {"BMDM", "3"}});
    // Midnight of 1 April is already outside the period, although the row sits in March's journal.
    pay("yhht3", {{"SFRQ", at(2009, 4, 1, 0)}, {"AQF", 8.0}});
    pay("xjk3", {{"SFRQ", at(2009, 3, 4)}, {"AQF", 8.0}});
    InvoiceCountReportCompute(db(), db(), "2", march);
    EXPECT_EQ(rowsOf(db(), "select SFFS,FPSL,WSSL from fppb order by rid"), (QStringList{"银行划款|2|1", "合计|2|1"}));
}

// Adds banks and payments for the bank reports. ZRYH in BANKCODE ties a bank to a group: a yhht3
// row names its bank in KHYH, while the xjk3 and tsda3 rows carry the group in ZRYH. Some rows are
// there in order not to be counted.
class BankReportTest : public CollectionReportTest {
protected:
    void SetUp() override
    {
        CollectionReportTest::SetUp();
        put(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "工商银行"}, {"ZRYH", "110"}});
        put(db(), "BANKCODE", {{"CODE", "130"}, {"BANKNAME", "建行城北分理处"}, {"ZRYH", "130"}});
        put(db(), "BANKCODE", {{"CODE", "120"}, {"BANKNAME", "建设银行"}, {"ZRYH", "777"}}); // 777 is no bank's code
        pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"KHYH", "110"}, {"SSSL", 4.0}, {"SFDJ", 2.5}, {"SSJE", 10.0}, {"ZZBZ", "V"}});
        // Not confirmed: it is missing from yhpb2, which shows 10, but counted in YHKK of yhpb1,
        // 10 + 5 = 15.
        pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"KHYH", "110"}, {"SSJE", 5.0}, {"ZZBZ", "X"}});
        pay("xjk3", {{"SFRQ", at(2009, 3, 5)}, {"ZRYH", "100"}, {"SSJE", 7.0}});
        pay("xjk3", {{"SFRQ", at(2009, 3, 5)}, {"ZRYH", "999"}, {"SSJE", 70.0}, {"SFYX", "注销"}});
        // Has no HDBZ and still counts here, unlike in the payment-method report; for all offices
        // it lifts group 999 from 7 to 11.
        pay("tsda3", {{"HDRQ", at(2009, 3, 6)}, {"ZRYH", "999"}, {"SSJE", 4.0}, {"BMDM", "3"}});
        pay("tsda3", {{"HDRQ", at(2009, 4, 1, 0)}, {"ZRYH", "999"}, {"SSJE", 40.0}});
        pay("xjk3", {{"SFRQ", at(2009, 3, 5)}, {"ZRYH", "777"}, {"SSJE", 9.0}});
    }
};

RAVIK_DB_TEST_SUITE(BankReportTest);

// Guards against the "100" cash rows, unconfirmed debits, other offices and groups without a bank
// landing in the wrong place, and against the cash journal being changed.
TEST_P(BankReportTest, BankRowsBothTabs)
{
    BankReportCompute(db(), db(), "2", march);
    // The 7 under ZRYH 100 shows as group 999. The 9 of group 777 appears nowhere, and a bank
    // without payments gets no row.
    EXPECT_EQ(rowsOf(db(), "select ZYYH,CODE,BYYS,BYSF,SSJE,BH from yhpb2 order by SSJE"),
              (QStringList{"农村信用合作社|999|0|0|7|-", "工商银行|110|4|10|10|-"}));
    EXPECT_EQ(rowsOf(db(), "select ZYYH,YJSF,WYTS,YHKK,SKFP,HJ from yhpb1 order by HJ"),
              (QStringList{"农村信用合作社|7|0|0|0|7", "工商银行|0|0|15|0|15"}));
    BankReportCompute(db(), db(), QString(), march);
    EXPECT_EQ(rowsOf(db(), "select ZYYH,SSJE from yhpb2 order by SSJE"), (QStringList{"工商银行|10", "农村信用合作社|11"}));
    // Counting 100 as 999 must not rewrite the journal, or later runs could no longer tell the two
    // apart.
    EXPECT_EQ(rowsOf(db(), "select count(*) from xjk3 where ZRYH='100'"), QStringList{"1"});
}

// Guards against the unit-payment cash rows ("100") going to only one group when "100" is a bank's
// group of its own as well as part of "999".
TEST_P(BankReportTest, UnitPaymentCashCountsInBothGroups)
{
    put(db(), "BANKCODE", {{"CODE", "100"}, {"BANKNAME", "邮政储蓄"}, {"ZRYH", "100"}});
    // The same 7 is now in two rows, so the rows of yhpb2 add up to 24 while the payments behind
    // them come to 17.
    BankReportCompute(db(), db(), "2", march);
    EXPECT_EQ(rowsOf(db(), "select ZYYH,CODE,SSJE from yhpb2 order by CODE"),
              (QStringList{"邮政储蓄|100|7", "工商银行|110|10", "农村信用合作社|999|7"}));
    EXPECT_EQ(rowsOf(db(), "select ZYYH,YJSF,HJ from yhpb1 order by CODE"),
              (QStringList{"邮政储蓄|7|7", "工商银行|0|15", "农村信用合作社|7|7"}));
}

// Guards against the row numbering, the zero-row rule with its kept bank, and the bank report's rows
// surviving a bank-office computation.
TEST_P(BankReportTest, BankOfficeRowsAfterBankRows)
{
    // Leaves rows with a null BH in yhpb2, the table the next call fills, so the count below shows
    // whether that call removed them.
    BankReportCompute(db(), db(), "2", march);
    BankOfficeReportCompute(db(), db(), march);
    EXPECT_EQ(rowsOf(db(), "select count(*) from yhpb2 where BH is null"), QStringList{"0"});
    const QStringList debit = rowsOf(db(), "select BM,ZYYH,SSJE,XH,BMDM from yhpb2 where BH='2' order by XH");
    ASSERT_EQ(debit.size(), 17);
    // XH has gaps where a zero row was dropped: 工商银行 took nothing in office 3 and 42 is missing,
    // while 建行城北分理处 stays at zero with 43. The 15 includes the unconfirmed debit, 10 + 5.
    EXPECT_EQ(debit.mid(0, 6), (QStringList{"客户服务中心|工商银行|15|37|2", "-|建行城北分理处|0|38|2", "-|-|0|39|2", "-|小计|15|41|-",
                                         "-|建行城北分理处|0|43|3", "-|-|0|44|3"}));
    EXPECT_EQ(debit.last(), "合计|-|15|72|-");
    // Cash under "100" or a group without a bank counts nowhere, so the zero cash total goes; the
    // other totals stay.
    EXPECT_TRUE(rowsOf(db(), "select ZYYH,SSJE,XH from yhpb2 where BH='3' and BMDM is null").isEmpty());
    // The 4 is the tsda3 payment of office 3 under group 999.
    EXPECT_EQ(rowsOf(db(), "select BM,SSJE from yhpb2 where BH='1' and BM='合计'"), QStringList{"合计|4"});
}

// Window tests on top of the bank data. Members are built before SetUp runs, so the program folder
// exists when the templates are copied, and the clock, prompter and print capture are in force
// before a window opens.
class CollectionWindowTest : public BankReportTest {
protected:
    void SetUp() override
    {
        BankReportTest::SetUp();
        copyTemplates(folder_, {"收款方式报表.FR3", "按性质统计报表.FR3", "发票使用统计报表.FR3", "按银行统计报表.FR3",
                                "按银行收款方式统计报表.FR3", "入账统计报表.FR3"});
        put(db(), "BMJL", {{"BMDM", "3"}, {"BMMC", "青禾收费所"}, {"BMSM", "营业"}});
    }
    static QStringList gridRows(QTableWidget* g)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c)
                cells << g->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }
    // setCurrentText() alone does not emit textActivated, which Qt sends only for a user's choice,
    // so the signal is emitted by hand. The text goes first so that a handler reading the box
    // finds the new office.
    static void choose(QWidget* w, const QString& office)
    {
        auto* box = w->findChild<QComboBox*>("ComboBox2");
        box->setCurrentText(office);
        emit box->textActivated(office);
    }
    static void click(QWidget* w, const char* name) { w->findChild<QPushButton*>(name)->click(); }
    ScopedProgramFolder folder_;
    ScopedClock clock_{at(2009, 3, 20)};
    ScopedPrompter prompter_;
    ScopedPrintCapture capture_;
};

RAVIK_DB_TEST_SUITE(CollectionWindowTest);

// Guards against the office choice recomputing, the total row showing for one office, and colours.
TEST_P(CollectionWindowTest, PaymentMethodWindow)
{
    ScopedLogin login(settings(), "2", true);
    TForm41 w;
    auto* grid = w.findChild<QTableWidget*>("RxDBGrid1");
    // The window has computed on opening, as no button is clicked before this. One office gives
    // three methods and a subtotal.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(3, 1)->text(), "小计");
    EXPECT_EQ(grid->item(3, 0)->background().color(), QColor(166, 202, 240));
    choose(&w, kAllOffices);
    // Two operating offices of four rows each and the total: 2 * 4 + 1.
    ASSERT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(grid->item(8, 0)->text(), "合计");
    EXPECT_EQ(grid->item(8, 0)->background().color(), QColor(255, 128, 192));
    click(&w, "TeThemeButton1");
    ASSERT_EQ(capture_.documents().size(), 1);
    EXPECT_EQ(capture_.documents()[0].text("Memo1"), "2009年03月份各营业所按收款方式统计报表");
    EXPECT_EQ(capture_.documents()[0].text("Memo21"), "2009-03-20");
    EXPECT_EQ(capture_.documents()[0].rows().size(), 9);
}

// Guards against the one-office print taking the stored amount instead of fee, removal fee and late fee.
TEST_P(CollectionWindowTest, PriceWindowPrintsPerOffice)
{
    // The print has 15 of fee and 1 of late fee, 16 in all; the surcharge of 3 is part of SSJE
    // (19) but not of the printed figure.
    pay("xjk3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "1"}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"ZNJ", 1.0}, {"WSF", 3.0}, {"SSJE", 19.0}});
    ScopedLogin login(settings(), "2", false);
    TForm40 w;
    EXPECT_FALSE(w.officeList()->isEnabled());
    EXPECT_EQ(gridRows(w.grid()).size(), 2);
    click(&w, "TeThemeButton1");
    ASSERT_EQ(capture_.documents().size(), 1);
    const auto& doc = capture_.documents()[0];
    EXPECT_EQ(doc.text("Memo1"), "2009年03月份客户服务中心收费月统计报表");
    ASSERT_EQ(doc.rows().size(), 2);
    for (auto it = doc.rows()[0].values.constBegin(); it != doc.rows()[0].values.constEnd(); ++it)
        if (it.key().compare("SSJE", Qt::CaseInsensitive) == 0) {
            EXPECT_DOUBLE_EQ(it.value().toDouble(), 16.0);
        }
}

// Guards against the office list staying open after 统计 outside the service centre.
TEST_P(CollectionWindowTest, InvoiceCountWindow)
{
    ScopedLogin login(settings(), "3", true);
    pay("yhht3", {{"SFRQ", at(2009, 3, 4)}, {"WSZNJ", 0.5}, {"BMDM", "3"}});
    TForm43 w;
    EXPECT_EQ(gridRows(w.grid()), (QStringList{"银行划款|1|1", "合计|1|1"}));
    ASSERT_TRUE(w.officeList()->isEnabled());
    // This choice is thrown away by the click: the login's own office comes back, and the title of
    // the print follows it.
    choose(&w, "客户服务中心");
    click(&w, "BitBtn3");
    EXPECT_FALSE(w.officeList()->isEnabled());
    EXPECT_EQ(w.officeList()->currentText(), "青禾收费所");
    click(&w, "BitBtn1");
    ASSERT_EQ(capture_.documents().size(), 1);
    EXPECT_EQ(capture_.documents()[0].text("Memo1"), "2009年03月份青禾收费所发票使用统计报表");
    EXPECT_EQ(capture_.documents()[0].text("Memo5"), "2009-03-20");
}

// Guards against the footers, the office list outside the service centre, and the two prints.
TEST_P(CollectionWindowTest, BankWindowTabsAndPrints)
{
    ScopedLogin login(settings(), "2", true);
    // Set before the window is built, as the state of the office list depends on it. The second
    // login below does not set the flag, and its window has the list disabled.
    appContext().ServiceCentreFlag = true;
    TForm42 w;
    EXPECT_TRUE(w.officeList()->isEnabled());
    EXPECT_EQ(gridRows(w.findChild<QTableWidget*>("DBGridEh2")),
              (QStringList{"农村信用合作社|7.00|0.00|0.00|0.00|7.00", "工商银行|0.00|0.00|15.00|0.00|15.00",
                           "合计|7.00|0.00|15.00|0.00|22.00"}));
    choose(&w, kAllOffices);
    click(&w, "TeThemeButton3");
    // Shows that the new choice was computed: 10 for 工商银行 plus 7 + 4 for 农村信用合作社 is 21, where
    // office 2 alone would give 17.
    EXPECT_EQ(gridRows(w.grid()).last(), "合计|4|10.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|21.00");
    click(&w, "TeThemeButton1");
    click(&w, "TeThemeButton4");
    ASSERT_EQ(capture_.documents().size(), 2);
    EXPECT_EQ(capture_.documents()[0].text("Memo1"), "2009年03月份各营业所分银行月统计报表");
    EXPECT_EQ(capture_.documents()[1].text("Memo1"), "2009年03月份各营业所分银行收款方式月统计报表");
    EXPECT_EQ(capture_.documents()[1].rows().size(), 2);
    ScopedLogin other(settings(), "2", true);
    TForm42 w2;
    EXPECT_FALSE(w2.officeList()->isEnabled());
}

// Guards against the bank-office window opening on the wrong tab or printing the wrong method's rows.
TEST_P(CollectionWindowTest, BankOfficeWindow)
{
    ScopedLogin login(settings(), "2", true);
    TForm44 w;
    EXPECT_EQ(w.tabs()->tabText(w.tabs()->currentIndex()), "银行划款");
    auto* debit = w.findChild<QTableWidget*>("RxDBGrid2");
    ASSERT_EQ(debit->rowCount(), 17);
    EXPECT_EQ(debit->item(3, 1)->text(), "小计");
    EXPECT_EQ(debit->item(3, 1)->background().color(), QColor(166, 202, 240));
    EXPECT_EQ(debit->item(16, 0)->background().color(), QColor(255, 128, 192));
    choose(&w, kAllOffices);
    click(&w, "TeThemeButton6");
    ASSERT_EQ(capture_.documents().size(), 1);
    EXPECT_EQ(capture_.documents()[0].text("Memo1"), "2009年03月份综合各所收费报表分银行收费月统计报表");
    // The methods share one table and differ by BH, where 3 is cash; a row with another value
    // would mean the print took the whole table.
    for (const auto& row : capture_.documents()[0].rows())
        for (auto it = row.values.constBegin(); it != row.values.constEnd(); ++it)
            if (it.key().compare("BH", Qt::CaseInsensitive) == 0) {
                EXPECT_EQ(it.value().toString(), "3");
            }
}

// Every figure a report grid shows reads as its column holds it: amounts with cents ("436.50",
// "0.00", never "436.5" or "0"), prices with at least two decimals, volumes without float noise.
TEST_P(CollectionWindowTest, ReportGridsShowCentsPricesAndVolumes)
{
    // 290.5 at 1.5 is 435.75, and 0.5 and 1.5 more make 437.75, so that amounts have cents and a
    // volume has a fraction.
    pay("xjk3", {{"SFRQ", at(2009, 3, 4)}, {"YSXZ", "1"}, {"SSSL", 290.5}, {"SFDJ", 1.5}, {"ZNJ", 0.5}, {"WSF", 1.5},
                 {"SSJE", 437.75}});
    ScopedLogin login(settings(), "2", true);
    static const QRegularExpression cents("^-?\\d+\\.\\d\\d$"), price("^-?\\d+\\.\\d{2,4}$"), volume("^-?\\d+(\\.\\d{1,2})?$");
    // An ASSERT returns from this lambda only, so after a missing grid the next window is still
    // checked.
    const auto check = [&](QWidget& w, const char* grid, const QString& picture) {
        auto* g = w.findChild<QTableWidget*>(grid);
        ASSERT_TRUE(g) << grid;
        ASSERT_GT(g->rowCount(), 0) << grid;
        for (int c = 0; c < g->columnCount(); ++c) {
            const QString title = g->horizontalHeaderItem(c)->text();
            // Price is decided first because its title may also carry (元); a price with three or
            // four decimals would fail the two-decimal rule for amounts.
            const bool isPrice = title.contains("水价") || title.contains("单价");
            const bool isMoney = !isPrice && (title.contains("(元)") || title.contains("金额"));
            const bool isVolume = title.contains("(方)");
            for (int r = 0; r < g->rowCount(); ++r) {
                const QString text = g->item(r, c) ? g->item(r, c)->text() : QString();
                // The first column is skipped unless it is an amount, as it holds names such as
                // the office or the type.
                if (text.isEmpty() || (c == 0 && !isMoney))
                    continue;
                if (isMoney) {
                    EXPECT_TRUE(cents.match(text).hasMatch()) << title.toStdString() << " " << text.toStdString();
                }
                if (isPrice) {
                    EXPECT_TRUE(price.match(text).hasMatch()) << title.toStdString() << " " << text.toStdString();
                }
                if (isVolume) {
                    EXPECT_TRUE(volume.match(text).hasMatch()) << title.toStdString() << " " << text.toStdString();
                }
            }
        }
        keepScreenshot(w, picture);
    };
    TForm41 charges;
    check(charges, "RxDBGrid1", "TForm41.png");
    TForm40 prices;
    check(prices, "DBGrid1", "TForm40.png");
    TForm44 banks;
    check(banks, "RxDBGrid2", "TForm44.png");
}

} // namespace
