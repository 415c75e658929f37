/*
 * Checks the monthly income sheet: computing it from the journals and the sf table, saving it to
 * SPPB, and the window that shows, edits and prints it. An IncomeSheet carries the figures as
 * text; compute fills it, store writes it as the row of one office and month, and the next month's
 * compute builds the year-to-date figures on that row. Months therefore have to be computed and
 * stored in order, which some tests do and others leave out on one point. SetUp puts the same
 * payments into March, April and January, so each of these months adds equal amounts.
 */
#include "core/report/print_capture.h"
#include "core/ui/number_box.h"
#include "reports/income_report.h"
#include "reports/windows/income_report_window.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

using namespace ravik;
using namespace ravik::test;
using namespace ravik::income;
using ravik::report::ScopedPrintCapture;

namespace {

// Passed to compute as today's date, so results do not depend on the day the tests run; the window
// test sets its clock to the same day.
const QDate kToday(2009, 3, 20);

// Office 2 and type 1 are the defaults, so a row that names neither belongs to the first slot.
QVariantMap paidRow(const QVariantMap& given)
{
    QVariantMap row{{"BMDM", "2"}, {"YSXZ", "1"}, {"SSSL", 0.0}, {"SFDJ", 0.0}, {"XFJE", 0.0}, {"XFQF", 0.0}, {"ZNJ", 0.0},
                    {"CZF", 0.0}, {"SSJE", 0.0}};
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

class IncomeReportTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Empties sf so that the meter counts and arrears come from the four rows put below and
        // nothing else.
        db().exec("delete from sf");
        // Type 2 with SH 2.0 takes the second slot, while type 3 with SH 0.0 gets none and shows
        // up only in the month's totals.
        put(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "非居民"}, {"SFDJ", 2.8}, {"SM", "经营用水"}, {"SH", 2.0}});
        put(db(), "YSXZK", {{"YSXZ", "3"}, {"SZHY", "特种"}, {"SFDJ", 4.5}, {"SM", "特种用水"}, {"SH", 0.0}});
        for (int m : {3, 4, 1}) {
            // January is dated 2010 because it is tested as the month after December 2009; the
            // journal's name carries no year.
            const QDate day(m == 1 ? 2010 : 2009, m, 10);
            put(db(), QStringLiteral("xjk%1").arg(m),
                paidRow({{"SFRQ", day}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"ZNJ", 0.5}, {"SSJE", 15.5}}));
            put(db(), QStringLiteral("yhht%1").arg(m), paidRow({{"SFRQ", day}, {"YSXZ", "2"}, {"SSSL", 5.0}, {"SFDJ", 2.8}, {"XFJE", 13.8}}));
            put(db(), QStringLiteral("tsda%1").arg(m),
                paidRow({{"HDRQ", day}, {"YSXZ", "3"}, {"SSSL", 2.0}, {"SFDJ", 4.5}, {"CZF", 20.0}, {"HDBZ", 1}}));
        }
        put(db(), "xjk3", paidRow({{"SFRQ", QDate(2009, 3, 11)}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"SFYX", "注销"}}));
        // Belongs to office 3: absent from the 10 of office 2, present in the 20 of the run with
        // code 1.
        put(db(), "xjk3", paidRow({{"SFRQ", QDate(2009, 3, 11)}, {"SSSL", 10.0}, {"SFDJ", 1.5}, {"BMDM", "3"}}));
        int n = 0;
        // The meter with SKFS 7 is left out of the counts, but its reading and debt stay. Read: 12
        // + 8 + 6 + 3 = 29. Unpaid, with SFBZ 0: 12 + 3 = 15, which at 1.17 is 17.55.
        for (const auto& [skfs, price, sfbz, read] : {std::tuple{2, 1.17, 0, 12.0}, std::tuple{2, 0.92, 2, 8.0}, std::tuple{1, 2.8, 2, 6.0},
                                                     std::tuple{7, 1.17, 0, 3.0}})
            put(db(), "sf", {{"SBBH", QString::number(++n)}, {"BMDM", "2"}, {"SKFS", skfs}, {"SFDJ", price}, {"SFBZ", sfbz},
                             {"BYYS", read}, {"SSSL", read}, {"SSJE", read * price}, {"LHRQ", QDate(2009, 3, 2)}});
    }
    QString f(const IncomeSheet& s, const char* field) { return s.text(field); }
};

RAVIK_DB_TEST_SUITE(IncomeReportTest);

// Guards against slot figures from the wrong journals, types outside the slots missing from the
// total, the fire volume, and meter counts over removed meters.
TEST_P(IncomeReportTest, MonthFigures)
{
    IncomeSheet s = NewIncomeSheet();
    const IncomeComputeResult r = IncomeReportCompute(db(), s, "2", 2009, 3, kToday);
    EXPECT_TRUE(r.previousMonthMissing);
    EXPECT_EQ((QStringList{f(s, kSlots[0].name), f(s, kSlots[0].price), f(s, kSlots[0].monthVolume), f(s, kSlots[0].monthAmount)}),
              (QStringList{"生活用水", "1.50", "10", "15.00"}));
    EXPECT_EQ((QStringList{f(s, kSlots[1].name), f(s, kSlots[1].monthVolume), f(s, kSlots[1].monthAmount)}),
              (QStringList{"经营用水", "5", "14.00"}));
    // Type 3 has no slot, yet its 2 at 4.5 is in both month totals: 10 + 5 + 2 + 10 = 27, and 15 +
    // 14 + 9 + 13.80 = 51.80.
    EXPECT_EQ(f(s, kSlots[2].name), "");
    // 17 m³ sold plus 13.80 of fire water counted as 10 m³.
    EXPECT_EQ((QStringList{f(s, kFire.monthAmount), f(s, kFire.monthVolume), f(s, kTotalMonthVolume), f(s, kTotalMonthAmount)}),
              (QStringList{"13.80", "10", "27", "51.80"})); // volumes as the rows show theirs, amounts with cents
    EXPECT_EQ((QStringList{f(s, kLateFee), f(s, kInstallation)}), (QStringList{"0.50", "20.00"}));
    QStringList meters;
    for (Indicator k : {VolumeRead, NewMeters, InUse, Public, Residential, RecoveryRate})
        meters << f(s, kIndicators[k].first);
    // The recovery rate is volume sold over volume read: 27 / 29 = 93.10 percent.
    EXPECT_EQ(meters, (QStringList{"29", "3", "3", "1", "2", "93.10"}));
    EXPECT_EQ((QStringList{f(s, kArrears[0].volume), f(s, kArrears[0].amount)}), (QStringList{"15", "17.55"}));

    IncomeSheet all = NewIncomeSheet();
    IncomeReportCompute(db(), all, "1", 2009, 3, kToday);
    EXPECT_EQ(f(all, kSlots[0].monthVolume), "20");
}

// Guards against the year to date: built on the saved previous month, the month's own figures in
// January whether or not December was saved (the remarks emptied only when it was), and left
// alone (and reported) when last month is missing.
TEST_P(IncomeReportTest, SavedMonthCarriesIntoTheNextMonth)
{
    IncomeSheet february = NewIncomeSheet();
    // No payments are put for February; its saved sheet matters because it lets March find a
    // previous month.
    IncomeReportCompute(db(), february, "2", 2009, 2, kToday);
    IncomeReportStore(db(), february, "2", "客户服务中心", 2, 2009, 2);
    IncomeSheet march = NewIncomeSheet();
    EXPECT_FALSE(IncomeReportCompute(db(), march, "2", 2009, 3, kToday).previousMonthMissing);
    march.set(kIndicators[Reused].second, "4");
    march.remarks = QStringList{"三月备注"};
    IncomeReportStore(db(), march, "2", "客户服务中心", 2, 2009, 3);
    // A second store of the same office and month must replace the row, so the query below finds
    // one.
    IncomeReportStore(db(), march, "2", "客户服务中心", 2, 2009, 3);
    EXPECT_EQ(rowsOf(db(), "select BMDM,TPBM,ZH,D_ATE,SM1,YSL1,BNYSL1,BNSFJE1,BNYSL18,QTBN4,ME1,ME2 from SPPB where D_ATE='200903'"),
              QStringList{"2|客户服务中心|2|200903|生活用水|10|10|15|10|4|三月备注|"});

    IncomeSheet april = NewIncomeSheet();
    april.remarks = QStringList{"旧备注"};
    EXPECT_FALSE(IncomeReportCompute(db(), april, "2", 2009, 4, kToday).previousMonthMissing);
    // The saved March figures plus April's equal ones: 10 + 10, 15 + 15, 0.50 + 0.50. The total
    // adds the lines of the sheet, 20 + 10 + 20 = 50, without type 3, which has no line.
    EXPECT_EQ((QStringList{f(april, kSlots[0].ytdVolume), f(april, kSlots[0].ytdAmount), f(april, kFire.ytdVolume),
                           f(april, kLateFeeYtd), f(april, kTotalYtdVolume)}),
              (QStringList{"20", "30.00", "20", "1.00", "50"}));
    EXPECT_TRUE(april.remarks.isEmpty());

    IncomeSheet january = NewIncomeSheet();
    // A leftover that compute must overwrite, because January starts the year from its own
    // figures.
    january.set(kSlots[0].ytdVolume, "999");
    january.remarks = QStringList{"一月备注"};
    EXPECT_FALSE(IncomeReportCompute(db(), january, "2", 2010, 1, kToday).previousMonthMissing);
    EXPECT_EQ((QStringList{f(january, kSlots[0].ytdVolume), f(january, kSlots[1].ytdAmount), f(january, kLateFeeYtd)}),
              (QStringList{"10", "14.00", "0.50"}));
    EXPECT_EQ(january.remarks, QStringList{"一月备注"}); // December 2009 was not saved: the remarks stay
    IncomeReportStore(db(), NewIncomeSheet(), "3", "青禾收费所", 2, 2009, 12); // another office's December
    IncomeReportCompute(db(), january, "2", 2010, 1, kToday);
    EXPECT_EQ(january.remarks, QStringList{"一月备注"});
    IncomeReportStore(db(), NewIncomeSheet(), "2", "客户服务中心", 2, 2009, 12);
    IncomeReportCompute(db(), january, "2", 2010, 1, kToday);
    EXPECT_TRUE(january.remarks.isEmpty());
}

// Guards against a save that writes part of a sheet with a bad figure, and two workstations both
// appending the office's month.
TEST_P(IncomeReportTest, SaveChecksFirstAndKeepsOneRow)
{
    IncomeSheet s = NewIncomeSheet();
    s.set(kIndicators[Reused].second, "四");
    // A figure that is not a number is refused, and so is the 51-character remark below. SPPB must
    // still be empty after both, so checking has to come before writing.
    EXPECT_THROW(IncomeReportStore(db(), s, "3", "青禾收费所", 3, 2009, 5), UserError);
    s.set(kIndicators[Reused].second, "4");
    s.remarks = QStringList{QString(51, QChar(u'字'))};
    EXPECT_THROW(IncomeReportStore(db(), s, "3", "青禾收费所", 3, 2009, 5), UserError);
    EXPECT_TRUE(rowsOf(db(), "select * from SPPB").isEmpty());
    s.remarks.clear();
    std::atomic<bool> failed{false};
    auto workstation = [&] {
        try {
            // Each thread has its own connection, as two workstations would; the sheet is shared
            // but no longer changed. Twenty rounds make it likelier that the two stores meet.
            Db own(settings());
            for (int i = 0; i < 20; ++i)
                IncomeReportStore(own, s, "3", "青禾收费所", 3, 2009, 5);
        } catch (const UserError&) {
            failed = true;
        }
    };
    std::thread a(workstation), b(workstation);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(rowsOf(db(), "select BMDM,D_ATE from SPPB"), QStringList{"3|200905"});
}

TEST(IncomeReport, ChinesePeriodAndOffices)
{
    // A zero stays the digit 0 while the other digits turn Chinese; month 10 is 十 and 12 is 十二.
    EXPECT_EQ(ChinesePeriod(2009, 3), "二00九年三月份");
    EXPECT_EQ(ChinesePeriod(2010, 12), "二0一0年十二月份");
    EXPECT_EQ(ChinesePeriod(2010, 10), "二0一0年十月份");
    QString code = "2";
    int number = 2;
    QStringList footnote;
    EXPECT_TRUE(SelectIncomeOffice("松岚收费所", code, number, footnote));
    EXPECT_EQ(code, "4");
    EXPECT_EQ(number, 4);
    EXPECT_EQ(footnote.first(), "1、本表于1号前报公司经理、财务");
    // An unknown name returns false and leaves the code of the last office found.
    EXPECT_FALSE(SelectIncomeOffice("别处", code, number, footnote));
    EXPECT_EQ(code, "4");
}

// Guards against the office list's enabling, the month wrap, the unsaved-month message and the print.
TEST_P(IncomeReportTest, WindowComputesAndPrints)
{
    ScopedProgramFolder folder;
    copyTemplates(folder, {"水费收入月报表.FR3"});
    ScopedClock clock{QDateTime(kToday, QTime(9, 0))};
    ScopedPrompter prompter;
    {
        // The block ends this window and its login before the second login begins.
        ScopedLogin login(settings(), "3", true);
        TForm1144 w;
        EXPECT_FALSE(w.findChild<QComboBox*>("ComboBox1")->isEnabled());
        w.show();
        QApplication::setActiveWindow(&w);
        EXPECT_EQ(w.focusWidget(), w.findChild<QPushButton*>("SpeedItem4")); // opens on its button bar
    }
    ScopedLogin login(settings(), "2", true);
    // Has to be set before the window is built, as the state of its office list is checked right
    // afterwards.
    login.ctx.ServiceCentreFlag = true;
    TForm1144 w;
    EXPECT_TRUE(w.findChild<QComboBox*>("ComboBox1")->isEnabled());
    EXPECT_EQ(w.findChild<QComboBox*>("ComboBox1")->currentText(), "客户服务中心");
    auto* month = w.findChild<NumberBox*>("SpinEdit3");
    // One past December wraps round to January.
    month->setValue(13);
    EXPECT_EQ(month->value(), 1);
    month->setValue(3);
    w.findChild<QPushButton*>("SpeedItem4")->click();
    // No February is saved here, so the message must come, while the month's own figures are
    // filled in all the same.
    EXPECT_EQ(prompter->texts(), QStringList{"上月报表未保存，本年累计数未更新！"});
    EXPECT_EQ(w.field("Edit1")->text(), "10");
    w.field(kArrears[3].amount)->setText("291"); // an amount typed without its cents
    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("SpeedItem6")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    const auto& doc = capture.documents()[0];
    EXPECT_EQ(doc.text("Memo1"), "某某供水有限公司水费收入月报表");
    EXPECT_EQ(doc.text("Memo3"), "客户服务中心");
    EXPECT_EQ(doc.text("Memo4"), "二00九年三月份");
    EXPECT_EQ(doc.text("Memo59"), "生活用水");
    EXPECT_EQ(doc.text("Memo100"), "10");
    EXPECT_EQ(doc.text("Memo140"), "15.00");
    EXPECT_EQ(doc.text("Memo119"), "27"); // the total volume reads like the row above it
    EXPECT_EQ(doc.text("Memo205"), "欠费合计");
    EXPECT_EQ(doc.text("Memo213"), "17.55");
    EXPECT_EQ(doc.text("Memo217"), "291.00");
    EXPECT_EQ(doc.text("Memo57"), "2009年3月20日");
    // 合计 follows a year-to-date amount typed over.
    QLineEdit* ytd = w.field(kSlots[0].ytdAmount);
    QLineEdit* total = w.field(kTotalYtdAmount);
    // The total without this line is taken first, so the check holds whatever the other lines
    // amount to: others + 100.50.
    const Money others = Money::parse(total->text(), Rounding::HalfAwayFromZero).value_or(Money())
        - Money::parse(ytd->text(), Rounding::HalfAwayFromZero).value_or(Money());
    // Selecting first makes the keys replace the old text. Key clicks emit textEdited as typing
    // does, which setText() would not.
    ytd->selectAll();
    QTest::keyClicks(ytd, "100.5");
    EXPECT_EQ(total->text(), (others + Money::fromCents(10050)).format00());
    keepScreenshot(w, "TForm1144.png");
    w.findChild<QPushButton*>("SpeedItem5")->click();
    EXPECT_EQ(prompter->texts().last(), "保存成功！");
    EXPECT_EQ(rowsOf(db(), "select D_ATE from SPPB"), QStringList{"200903"});
}

} // namespace
