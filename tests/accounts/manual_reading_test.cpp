#include "core/ui/bill_row_grid.h"
#include "accounts/manual_reading.h"
#include "accounts/reading_charges.h"
#include "accounts/reading_review.h"
#include "accounts/windows/unread_meters_window.h"
#include "accounts/windows/manual_reading_window.h"
#include "core/report/print_capture.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

#include <functional>

namespace ravik::test {
namespace {

Money m(double v) { return Money::fromDouble(v, Rounding::HalfAwayFromZero); }

ChargeOperands operands(double last, double base, double arrearsVolume)
{
    ChargeOperands o;
    o.SYXD = m(last);
    o.JBDS = m(base);
    o.QFSL = m(arrearsVolume);
    o.SFDJ = m(2);
    o.FJFL = m(0.1);
    o.WSCLFL = m(0.5);
    o.AQFL = m(5);
    o.WSFL = m(3);
    o.CZF = m(7);
    o.ZNJ = m(1);
    o.WSQF = m(0.25);
    return o;
}

// The manual-entry rule above, equal to and below the previous reading, with and without base
// volume; the review rule has no floor and counts CZF.
TEST(ReadingCharges, ManualEntryAndReviewRules)
{
    const struct {
        const char* what;
        double last, base, arrears, reading, oldVolume;
        double byys, sssl, aqf, ssje;
    } cases[] = {
        // SSJE = SSSL x 2 + AQF + SSSL x 0.1 + BYYS x 0.5 + WSF + 1.25
        {"above", 120, 5, 0, 150, 0, 30, 30, 5, 30 * 2 + 5 + 3 + 3 + 15 + 1.25},
        {"equal, no base", 120, 0, 4, 120, 0, 0, 4, 0, 4 * 2.1 + 1.25},
        {"equal, base 5", 120, 5, 0, 120, 0, 5, 5, 5, 10 + 5 + 0.5 + 2.5 + 3 + 1.25},
        {"new meter", 980, 5, 0, 12, 15, 27, 27, 5, 54 + 5 + 2.7 + 13.5 + 3 + 1.25},
        {"new meter, base larger", 980, 40, 0, 12, 15, 40, 40, 5, 80 + 5 + 4 + 20 + 3 + 1.25},
        {"below, no old volume", 980, 0, 0, 12, 0, 12, 12, 5, 24 + 5 + 1.2 + 6 + 3 + 1.25},
        {"initial zero", 980, 0, 0, 0, 8, 8, 8, 5, 16 + 5 + 0.8 + 4 + 3 + 1.25},
    };
    for (const auto& c : cases) {
        const ChargeResult r = manualEntryCharge(operands(c.last, c.base, c.arrears), m(c.reading), m(c.oldVolume));
        EXPECT_EQ(r.BYYS, m(c.byys)) << c.what;
        EXPECT_EQ(r.SSSL, m(c.sssl)) << c.what;
        EXPECT_EQ(r.AQF, m(c.aqf)) << c.what;
        EXPECT_EQ(r.WSF, c.aqf > 0 ? m(3) : Money()) << c.what;
        EXPECT_EQ(r.SSJE, m(c.ssje)) << c.what;
        EXPECT_EQ(r.HBSL, m(c.oldVolume)) << c.what;
    }
    const ChargeResult review = reviewEditCharge(operands(980, 40, 0), m(12), m(15));
    EXPECT_EQ(review.BYYS, m(27));
    EXPECT_EQ(review.SSJE, m(54 + 5 + 2.7 + 13.5 + 3 + 1.25 + 7));
    EXPECT_EQ(reviewEditCharge(operands(120, 5, 0), m(120), m(0)).AQF, Money());
}

// Guards against a reading after a fire share dropping the share from what the meter owes (the
// fire water then owed nowhere): both rules keep the share and its arrears in SSJE.
TEST(ReadingCharges, FireShareStaysOwed)
{
    ChargeOperands o = operands(120, 0, 0);
    o.XFJE = m(8.33);
    o.XFQF = m(2);
    EXPECT_EQ(manualEntryCharge(o, m(150), m(0)).SSJE, m(30 * 2 + 5 + 3 + 3 + 15 + 1.25 + 10.33));
    EXPECT_EQ(reviewEditCharge(o, m(150), m(0)).SSJE, m(30 * 2 + 5 + 3 + 3 + 15 + 1.25 + 7 + 10.33));
}

class ManualReadingTest : public DbTest {
protected:
    void meter(const QString& no, int route, int position, int skfs, double byxd = -1, int cbbz = 0)
    {
        insertRecord(db(), "sf", {{"SBBH", no}, {"YHMC", "户" + no}, {"XLBH", route}, {"WJBH", position}, {"SKFS", skfs},
                                  {"SYXD", 100.0}, {"BYXD", byxd}, {"CBBZ", cbbz}, {"SFDJ", 2.0}, {"BMDM", "2"}});
    }
};

// Enter stores the reading of the current row and moves on; the last row stays current and is
// overwritten; an empty box says so and stores nothing.
TEST_P(ManualReadingTest, EnterSavesAndMovesOn)
{
    db().exec("delete from sf");
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 3.0}, {"CBYM", "李四"}, {"BMDM", "2"}});
    meter("000003", 3, 2, 2);
    meter("000001", 3, 1, 1);
    meter("000009", 3, 3, 9); // deferred: not typed in here
    meter("000004", 3, 4, 2, 130, 3); // already read
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFORM998 w;
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "3号线-李四");
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    auto* grid = w.findChild<BillRowGrid*>("DBGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 6).data().toString(), "000001");

    auto* reading = w.findChild<QLineEdit*>("Edit1");
    reading->clear();
    QTest::keyClick(reading, Qt::Key_Return);
    EXPECT_EQ(prompter->texts(), QStringList{"本月行至数为空!"});
    EXPECT_EQ(prompter->shown.back().kind, "warn"); // a refusal, under "警告"

    typeKeys(reading, "130");
    QTest::keyClick(reading, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(reading->text(), "");
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "130");
    typeKeys(reading, "90");
    typeKeys(w.findChild<QLineEdit*>("Edit2"), "5");
    QTest::keyClick(reading, Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit2")->text(), "0");
    typeKeys(reading, "110");
    QTest::keyClick(reading, Qt::Key_Return);

    const auto row = [&](const char* no) { return readRecords(db(), "select * from sf where sbbh=:a", {{":a", no}}).first(); };
    EXPECT_EQ(valueText(row("000001").value("byys")), "30");
    EXPECT_EQ(valueText(row("000001").value("cbbz")), "3");
    EXPECT_EQ(valueText(row("000001").value("ssje")), "60");
    EXPECT_EQ(valueText(row("000003").value("byxd")), "110");
    EXPECT_EQ(valueText(row("000003").value("hbsl")), "0");
    EXPECT_EQ(valueText(row("000003").value("byys")), "10");
    EXPECT_EQ(valueText(row("000009").value("cbbz")), "0");
}

// The meters not read yet: deferred ones included, removed ones left out; printing hands the
// count, the date, the title and the rows to the report.
TEST_P(ManualReadingTest, MetersNotYetReadAndTheirPrint)
{
    db().exec("delete from sf");
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 3.0}, {"CBYM", "李四"}, {"BMDM", "5"}});
    meter("000001", 3, 1, 1);
    meter("000002", 3, 2, 9);
    meter("000003", 3, 3, 11);
    meter("000004", 3, 4, 2, 120, 3);
    EXPECT_EQ(unreadMeterCount(db(), 3), 2);
    ScopedAppContext app(settings());
    ScopedClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    ScopedPrompter prompter;
    report::ScopedPrintCapture capture;
    TForm12 w;
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(w.findChild<QLabel*>("CountPanel")->text(), "2");
    EXPECT_EQ(w.findChild<BillRowGrid*>("DBGrid1")->model()->rowCount(), 2);
    w.TeThemeButton1Click();
    ASSERT_EQ(capture.documents().size(), 1);
    const auto& doc = capture.documents().first();
    EXPECT_EQ(doc.templateName, "查询通用报表");
    EXPECT_EQ(doc.target, "preview");
}

// A reading typed into a listed row, by hand or in the review dialog, never rewrites the charges
// of a bill another workstation read or took payment for since the list was loaded.
TEST_P(ManualReadingTest, ReadingRefusedForARowReadOrPaidMeanwhile)
{
    const struct {
        const char* meanwhile;
        const char* change;
    } cases[] = {
        {"update sf set sfbz=2 where sbbh='000001'", "收费标志 0>2"},
        {"update sf set cbbz=3, byxd=150, ssje=100 where sbbh='000001'", "抄表标志 0>3"},
    };
    const std::function<QVariantMap(const QVariantMap&)> saves[] = {
        [&](const QVariantMap& listed) { return saveManualReading(db(), listed, "130", "0"); },
        [&](const QVariantMap& listed) { return saveReviewEdit(db(), listed, "130", "0"); },
    };
    for (const auto& c : cases)
        for (const auto& save : saves) {
            db().exec("delete from sf");
            meter("000001", 3, 1, 2);
            db().exec("update sf set sfbz=0");
            const QVariantMap listed = readRecords(db(), "select * from sf").first();
            db().exec(QString::fromUtf8(c.meanwhile));
            const QVariantMap stored = readRecords(db(), "select * from sf").first();
            try {
                save(listed);
                ADD_FAILURE() << c.meanwhile;
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("水表000001已被他人抄表或收费（%1），本次读数未保存！").arg(QString::fromUtf8(c.change)));
            }
            EXPECT_EQ(readRecords(db(), "select * from sf").first(), stored) << c.meanwhile;
        }
    // The row as saved may be saved again (the last row of the list takes a further Enter).
    db().exec("delete from sf");
    meter("000001", 3, 1, 2);
    const QVariantMap saved = saveManualReading(db(), readRecords(db(), "select * from sf").first(), "130", "0");
    EXPECT_EQ(valueText(saveManualReading(db(), saved, "140", "0").value("byxd")), "140");
}

// A row already paid when its list was loaded: a reading typed by hand starts it over as the
// read-back does (unpaid, only the new water owed: the payment took the arrears); a row whose
// payment is out at the bank or in collection takes none; the review edit refuses any row that is
// paid or being paid, naming the meter. A refused row is left as it was.
TEST_P(ManualReadingTest, ReadingNeverPutsANewChargeUnderAPaidMark)
{
    const QString editRefused = "水表000001已收费或正在收费（收费标志%1），不能修改读数！请先注销收费或等银行、托收返回后再修改。";
    const struct {
        const char* what;
        bool review;
        const char* setup;
        const char* typed;
        QString refusal;     // empty: saved
        const char* stored;  // SFBZ|CBBZ|BYXD|QFSL|ZNJ|SSJE afterwards
    } cases[] = {
        {"arrears paid in cash, read by hand", false, "update sf set SFBZ=2", "130", "", "0|3|130|0|0|60"},
        {"arrears debited, read by hand", false, "update sf set SFBZ=1, QFSL=20, SSSL=20, ZNJ=2, SSJE=42", "130", "",
         "0|3|130|0|0|60"},
        {"arrears unpaid, read by hand", false, "update sf set QFSL=20, SSSL=20, ZNJ=2, SSJE=42", "130", "", "0|3|130|20|2|102"},
        {"sent to the bank", false, "update sf set SFBZ=6, QFSL=20, SSSL=20, SSJE=40", "130",
         "水表000001已送银行划款，等待银行返回，本次读数未保存！", "6|0|-1|20|0|40"},
        {"in collection", false, "update sf set SFBZ=7, QFSL=20, SSSL=20, SSJE=40", "130", "水表000001托收未回，本次读数未保存！",
         "7|0|-1|20|0|40"},
        {"read and paid, edited in review", true, "update sf set SFBZ=2, CBBZ=3, BYXD=111, BYYS=11, SSSL=11, SSJE=22", "150",
         editRefused.arg(2), "2|3|111|0|0|22"},
        {"read, out at the bank, edited in review", true, "update sf set SFBZ=6, CBBZ=3, BYXD=111, BYYS=11, SSSL=11, SSJE=22",
         "150", editRefused.arg(6), "6|3|111|0|0|22"},
        {"read, unpaid, edited in review", true, "update sf set CBBZ=3, BYXD=111, BYYS=11, SSSL=11, SSJE=22", "150", "",
         "0|3|150|0|0|100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec("delete from sf");
        meter("000001", 3, 1, 2);
        db().exec("update sf set SFBZ=0, QFSL=0, ZNJ=0, SSJE=0");
        db().exec(c.setup);
        const QVariantMap listed = readRecords(db(), "select * from sf").first();
        QString refusal;
        try {
            if (c.review)
                saveReviewEdit(db(), listed, c.typed, "0");
            else
                saveManualReading(db(), listed, c.typed, "0");
        } catch (const UserError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.refusal);
        const QVariantMap r = readRecords(db(), "select * from sf").first();
        QStringList stored;
        for (const char* column : {"sfbz", "cbbz", "byxd", "qfsl", "znj", "ssje"})
            stored << valueText(r.value(column));
        EXPECT_EQ(stored.join('|'), c.stored);
    }
}

RAVIK_DB_TEST_SUITE(ManualReadingTest);

} // namespace
} // namespace ravik::test
