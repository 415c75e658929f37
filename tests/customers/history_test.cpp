// The customer history: the union of the month archives, its range, charts, statement and sheet.
#include "accounts/customer_history.h"
#include "accounts/windows/customer_history_window.h"
#include "core/platform/shell_open.h"
#include "core/report/print_capture.h"
#include "tests/code_tables/support.h"
#include "tests/customers/customer_rows.h"

#include <QAbstractAxis>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPieSlice>
#include <QFile>
#include <QPieSeries>
#include <QPointer>

namespace ravik {
namespace {

using test::DbTest;

class HistoryTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        context_ = std::make_unique<test::ScopedAppContext>(settings());
        db().exec("delete from sf");
    }

    void archived(int month, const char* sbbh, QDate read, int volume, const char* account = "6222001")
    {
        db().exec(QStringLiteral("insert into dak%1 (SBBH, BMDM, CBRQ, BYYS, YHZH, YHDZ, XLBH, SFBZ) values (:s, '2', :d, :v, :a, '幸福路1号', 3, 2)")
                      .arg(month),
                  {{":s", sbbh}, {":d", db().dateValue(read)}, {":v", volume}, {":a", account}});
    }

    void sample()
    {
        archived(12, "000001", QDate(2014, 12, 10), 12);
        archived(1, "000001", QDate(2015, 1, 10), 15);
        archived(2, "000001", QDate(2015, 2, 10), 9);
        archived(2, "000001", QDate(2015, 2, 10), 9);  // identical: listed once
        archived(3, "000001", QDate(2015, 3, 1), 4);   // the last day of the range
        archived(3, "000001", QDate(2015, 3, 2), 99);  // after it
        archived(3, "000001", QDate(2014, 2, 28), 77); // before it
        archived(1, "000002", QDate(2015, 1, 10), 50); // another meter
        test::insertBillRow(db(), {{"SBBH", "000001"}, {"BYYS", 33}, {"CBRQ", db().dateValue(QDate(2015, 3, 10))}});
    }

    QStringList dates(const BillRowModel& m)
    {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i)
            out << Db::toDate(m.values(i).value("cbrq")).toString("yyyy-MM-dd");
        return out;
    }

    std::unique_ptr<test::ScopedAppContext> context_;
    test::ScopedPrompter prompter_;
    test::ScopedClock clock_{QDateTime(QDate(2015, 3, 15), QTime(10, 0))};
};

// The archives of the range, each reading once, by date; the current row is not history.
TEST_P(HistoryTest, UnionOfTheArchivesWithinTheRange)
{
    sample();
    context_->ctx.HistoryMeterNo = "000001";
    TForm18 w;
    EXPECT_EQ(w.DateEdit1->date(), QDate(2014, 3, 1));
    EXPECT_EQ(w.DateEdit2->date(), QDate(2015, 3, 1));
    w.runQuery();
    EXPECT_EQ(dates(*w.grid()->model()), (QStringList{"2014-12-10", "2015-01-10", "2015-02-10", "2015-03-01"}));
    EXPECT_EQ(w.grid()->currentRow(), 3); // the most recent reading
    EXPECT_EQ(w.barSeries()->count(), 0); // Enter does not draw the charts

    w.search();
    ASSERT_EQ(w.barSeries()->count(), 1);
    EXPECT_EQ(w.barSeries()->barSets().first()->count(), 4);
    EXPECT_EQ(w.pieSeries()->count(), 4);
    EXPECT_EQ(w.pieSeries()->slices().first()->label(), "2014年12月");
    EXPECT_EQ(w.Label3->text(), "40");

    // Drawing again replaces the axes and frees the old ones.
    QChart* chart = w.barSeries()->chart();
    ASSERT_EQ(chart->axes().size(), 2);
    const QPointer<QAbstractAxis> oldAxis = chart->axes().first();
    w.search();
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_TRUE(oldAxis.isNull());

    // Any key of another length is an account.
    w.Edit1->setText("6222001");
    w.runQuery();
    EXPECT_EQ(w.grid()->model()->rowCount(), 5); // meter 000002 shares the account
    w.Edit1->clear();
    w.runQuery(); // an empty key runs nothing
    EXPECT_EQ(w.grid()->model()->rowCount(), 5);
}

// More than twelve rows: the bars are the newest twelve, each under its own month (two readings
// in one month included); the pie and the total keep every row.
TEST_P(HistoryTest, BarsAreTheNewestTwelveUnderTheirOwnMonths)
{
    for (int i = 1; i <= 14; ++i) { // 2014-01 .. 2015-02, volume i
        const QDate read = QDate(2014, 1, 10).addMonths(i - 1);
        archived(read.month(), "000001", read, i);
    }
    archived(2, "000001", QDate(2015, 2, 25), 99); // a second reading in February 2015
    context_->ctx.HistoryMeterNo = "000001";
    TForm18 w;
    w.DateEdit1->setDate(QDate(2013, 1, 1));
    w.DateEdit2->setDate(QDate(2015, 3, 1));
    w.search();
    ASSERT_EQ(w.grid()->model()->rowCount(), 15);
    QBarSet* set = w.barSeries()->barSets().first();
    ASSERT_EQ(set->count(), 12);
    QList<double> volumes;
    for (int i = 0; i < set->count(); ++i)
        volumes << set->at(i);
    EXPECT_EQ(volumes, (QList<double>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99}));
    auto* axis = qobject_cast<QBarCategoryAxis*>(w.barSeries()->attachedAxes().first());
    ASSERT_TRUE(axis);
    ASSERT_EQ(axis->count(), 12);
    EXPECT_EQ(axis->at(0), "2014年4月");
    EXPECT_EQ(axis->at(10).trimmed(), "2015年2月");
    EXPECT_EQ(axis->at(11).trimmed(), "2015年2月");
    EXPECT_EQ(w.pieSeries()->count(), 15);
    EXPECT_EQ(w.Label3->text(), QString::number(14 * 15 / 2 + 99));
}

// The statement fills its texts; empty lists are refused with their messages.
TEST_P(HistoryTest, StatementAndRefusals)
{
    test::ScopedProgramFolder folder;
    QDir().mkpath(folder.file("报表"));
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/历史清单.FR3", folder.file("报表/历史清单.FR3")));
    context_->ctx.HistoryMeterNo = "000009";
    TForm18 w;
    w.search();
    w.printStatement();
    w.showDetail();
    w.exportSheet();
    EXPECT_EQ(prompter_->texts(), (QStringList{"无记录可以打印！", "无记录明细！", "无记录！"}));

    sample();
    w.Edit1->setText("000001");
    w.search();
    report::ScopedPrintCapture capture;
    w.printStatement();
    ASSERT_EQ(capture.documents().size(), 1);
    const report::CapturedDocument& d = capture.documents().first();
    EXPECT_EQ(d.text("memo7"), "澜渚市供水有限公司用户水费清单");
    EXPECT_EQ(d.text("memo41"), "000001");
    EXPECT_EQ(d.text("memo18"), "3");
    EXPECT_EQ(d.text("memo43"), "幸福路1号");
    EXPECT_EQ(d.text("memo5"), "2014-03-01至2015-03-01");
    EXPECT_EQ(d.rows().size(), 4);
    // Under 抄表日期 each line prints its reading date.
    QStringList readOn;
    for (const report::CapturedPage& p : d.pages)
        for (const report::CapturedText& t : p.texts)
            if (t.name.compare("Memo50", Qt::CaseInsensitive) == 0)
                readOn << t.text;
    EXPECT_EQ(readOn, (QStringList{"2014-12-10", "2015-01-10", "2015-02-10", "2015-03-01"}));

    auto recorder = std::make_unique<RecordingShellOpener>();
    RecordingShellOpener* opened = recorder.get();
    ShellOpener::install(std::move(recorder));
    w.exportSheet();
    EXPECT_TRUE(QFile::exists(folder.file("txt/历史资料.xls")));
    EXPECT_EQ(opened->opened.size(), 1);
    ShellOpener::install(nullptr);
}

RAVIK_DB_TEST_SUITE(HistoryTest);

TEST(HistoryRange, StartsOnTheFirstOfTheMonth360DaysBack)
{
    EXPECT_EQ(defaultHistoryRange(QDate(2015, 3, 15)), qMakePair(QDate(2014, 3, 1), QDate(2015, 3, 1)));
    EXPECT_EQ(defaultHistoryRange(QDate(2015, 3, 31)), qMakePair(QDate(2014, 4, 1), QDate(2015, 3, 1)));
}

} // namespace
} // namespace ravik
