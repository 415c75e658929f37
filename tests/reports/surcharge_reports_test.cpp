#include "core/db/dialect.h"
#include "core/report/print_capture.h"
#include "reports/surcharge_reports.h"
#include "reports/windows/sanitation_fee_window.h"
#include "reports/windows/security_fee_window.h"
#include "reports/windows/sewage_fee_window.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/screenshots.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <thread>

using namespace ravik;
using namespace ravik::test;
using ravik::report::ScopedPrintCapture;

namespace {

const QDate kMarch(2009, 3, 1);

// A payment row of a month journal with every surcharge column 0 unless given.
QVariantMap payment(const QVariantMap& given)
{
    QVariantMap row{{"BMDM", "2"}, {"SBBH", "000100"}, {"XLBH", 1},  {"WSF", 0.0},  {"WSQF", 0.0},
                    {"WSZNJ", 0.0}, {"WSFL", 13.0},    {"AQF", 0.0}, {"AQQF", 0.0}, {"AQZNJ", 0.0},
                    {"WSCLF", 0.0}, {"WSCQF", 0.0},    {"WSCZNJ", 0.0}, {"XFQF", 0.0}};
    for (auto it = given.constBegin(); it != given.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// A printed row's field, whatever case the back end gave its name.
QVariant fieldOf(const report::CapturedRow& row, const QString& field)
{
    for (auto it = row.values.constBegin(); it != row.values.constEnd(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QDateTime at(int y, int m, int d, int h = 10, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

class SurchargeReportTest : public DbTest {
protected:
    void bank(const QVariantMap& v) { put(db(), "yhht3", payment(v)); }
    void counter(const QVariantMap& v) { put(db(), "xjk3", payment(v)); }
    void collection(const QVariantMap& v) { put(db(), "tsda3", payment(v)); }
    QStringList wspb() { return rowsOf(db(), "select WSFX,YSJE,YSS,CFJE,CKS,bmdm,XLBH from wspb order by rid"); }

    // Sanitation payments of office 2 in March 2009 and the rows that must stay out.
    void sanitationMonth()
    {
        bank({{"SFRQ", at(2009, 3, 31, 23, 59)}, {"WSF", 10.0}, {"WSQF", 5.0}, {"WSZNJ", 1.0}});
        counter({{"SFRQ", at(2009, 3, 1, 0, 0)}, {"WSFL", 5.0}, {"WSF", 3.0}, {"WSZNJ", 0.5}});
        counter({{"SFRQ", at(2009, 3, 2)}, {"WSF", 50.0}, {"SFYX", "注销"}});         // cancelled
        collection({{"HDRQ", at(2009, 3, 15)}, {"WSFL", 20.0}, {"WSF", 7.0}, {"WSZNJ", 0.25}}); // commercial
        bank({{"SFRQ", at(2008, 3, 10)}, {"WSF", 40.0}});                              // another year
        bank({{"SFRQ", at(2009, 4, 1, 0, 0)}, {"WSF", 40.0}});                         // next month
        counter({{"SFRQ", at(2009, 3, 5)}, {"WSZNJ", 2.0}, {"WSFL", 3.0}});            // late fee only
        counter({{"SFRQ", at(2009, 3, 6)}, {"WSF", 9.0}, {"WSFL", QVariant()}});       // no rate: no class
        bank({{"SFRQ", at(2009, 3, 7)}, {"WSF", 30.0}, {"BMDM", "3"}});                // another office
        collection({{"HDRQ", at(2009, 3, 8)}, {"WSF", 11.0}, {"SBBH", "700001"}});      // the town 芦湾
    }
};

RAVIK_DB_TEST_SUITE(SurchargeReportTest);

// Guards against wrong month bounds: December's upper bound in the next year, a bad period refused.
TEST(ReportFrame, MonthBoundsAndPeriods)
{
    const struct {
        const char* period;
        QDate lower, upper;
        int month;
    } good[] = {{"200912", {2009, 12, 1}, {2010, 1, 1}, 12}, {"200903", {2009, 3, 1}, {2009, 4, 1}, 3}};
    for (const auto& c : good) {
        const MonthRange r = MonthBounds(c.period);
        EXPECT_EQ(r.lower, c.lower) << c.period;
        EXPECT_EQ(r.upper, c.upper) << c.period;
        EXPECT_EQ(r.month, c.month) << c.period;
    }
    EXPECT_EQ(BoundText(QDate(2010, 1, 1)), "2010-1-01");
    for (const char* bad : {"200913", "200900", "2009-3", "abcdef", "", "2009031"})
        EXPECT_THROW(MonthBounds(bad), UserError) << bad;
    EXPECT_TRUE(IsCurrentPeriod("200901", QDate(2009, 1, 15)));
    EXPECT_FALSE(IsCurrentPeriod("200812", QDate(2009, 1, 15)));
}

// Guards against the version row being read from one department only, and against a missing row.
TEST_P(SurchargeReportTest, VersionFlagAndOffices)
{
    EXPECT_EQ(ReadVersionFlag(db()), 0);
    put(db(), "base", {{"SM", "版本号"}, {"MT", "单机版"}, {"bmdm", "7"}});
    EXPECT_EQ(ReadVersionFlag(db()), 1);
    put(db(), "BMJL", {{"BMDM", "1"}, {"BMMC", "总公司"}, {"BMSM", "营业"}});
    put(db(), "BMJL", {{"BMDM", "5"}, {"BMMC", "财务科"}, {"BMSM", "财务"}});
    QStringList names;
    for (const Office& o : ReadOffices(db()))
        names << o.code + o.name;
    EXPECT_EQ(names, (QStringList{"1总公司", "2客户服务中心"}));
}

// Guards against miscounted classes, cancelled or foreign-year payments, and a total without the
// late fees.
TEST_P(SurchargeReportTest, SanitationRowsInBothVersions)
{
    sanitationMonth();
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::All, 0);
    EXPECT_EQ(wspb(), (QStringList{"卫生费(居民)|29|4|-|-|-|-", "卫生费(商业)|7|1|-|-|-|-", "合计|39.75|5|-|-|-|-"}));
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::All, 1);
    EXPECT_EQ(wspb(), (QStringList{"卫生费(居民)|29|4|-|-|-|-", "卫生费滞纳金|3.5|-|-|-|-|-", "卫生费(商业)|7|1|-|-|-|-",
                                   "卫生费滞纳金|0.25|-|-|-|-|-", "合计|39.75|5|-|-|-|-"}));
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::From700000, 0);
    EXPECT_EQ(wspb(), (QStringList{"卫生费(居民)|11|1|-|-|-|-", "卫生费(商业)|0|0|-|-|-|-", "合计|11|1|-|-|-|-"}));
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::Below700000, 0);
    EXPECT_EQ(wspb().last(), "合计|28.75|4|-|-|-|-");
    SanitationReportCompute(db(), "4", MonthBounds("200903"), MeterRange::All, 1);
    EXPECT_EQ(wspb(), (QStringList{"卫生费(居民)|0|0|-|-|-|-", "卫生费滞纳金|0|-|-|-|-|-", "卫生费(商业)|0|0|-|-|-|-",
                                   "卫生费滞纳金|0|-|-|-|-|-", "合计|0|0|-|-|-|-"}));
}

// Guards against the late fee slipping into the total without its row, and a late-fee-only payment
// not being counted.
TEST_P(SurchargeReportTest, SecurityRows)
{
    bank({{"SFRQ", at(2009, 12, 20)}, {"AQF", 8.0}, {"AQQF", 8.0}, {"AQZNJ", 1.0}});
    put(db(), "xjk12", payment({{"SFRQ", at(2009, 12, 3)}, {"AQZNJ", 0.5}}));
    put(db(), "yhht12", payment({{"SFRQ", at(2009, 12, 31, 23, 59)}, {"AQF", 8.0}}));
    put(db(), "yhht12", payment({{"SFRQ", at(2010, 1, 1, 0, 0)}, {"AQF", 8.0}}));
    SecurityReportCompute(db(), "2", MonthOf(QDate(2009, 12, 20)), 0, true);
    EXPECT_EQ(wspb(), (QStringList{"治安费|8|2|0|-|-|-", "合计|8|2|-|-|-|-"}));
    SecurityReportCompute(db(), "2", MonthOf(QDate(2009, 12, 20)), 1, false);
    EXPECT_EQ(wspb(), (QStringList{"治安费|8|2|-|-|-|-", "治安费滞纳金|0.5|-|-|-|-|-", "合计|8.5|2|-|-|-|-"}));
}

// Guards against routes missing from the report (a Null route, a route without payments), payments
// of routes no longer in the bill rows being counted, and a total over other rows.
TEST_P(SurchargeReportTest, SewageRowsByRoute)
{
    for (const QVariant& route : {QVariant(2), QVariant(), QVariant(1), QVariant(1)})
        put(db(), "sf", {{"BMDM", "2"}, {"XLBH", route}, {"SBBH", "000001"}, {"YHBH", "000000001"}});
    put(db(), "sf", {{"BMDM", "3"}, {"XLBH", 9}, {"SBBH", "000002"}, {"YHBH", "000000002"}});
    bank({{"SFRQ", at(2009, 3, 3)}, {"XLBH", 1}, {"WSCLF", 4.0}, {"WSCQF", 1.5}});
    counter({{"SFRQ", at(2009, 3, 4)}, {"XLBH", 1}, {"WSCZNJ", 0.3}});
    collection({{"HDRQ", at(2009, 3, 4)}, {"XLBH", 5}, {"WSCLF", 9.0}}); // route gone from sf
    SewageReportCompute(db(), "2", MonthBounds("200903"));
    EXPECT_EQ(wspb(), (QStringList{"污水处理费|0|0|0|0|2|-", "污水处理费|5.5|2|0|0|2|1", "污水处理费|0|0|0|0|2|2",
                                   "合计|5.5|2|0|0|-|-"}));
    SewageReportCompute(db(), "6", MonthBounds("200903"));
    EXPECT_EQ(wspb(), (QStringList{"合计|-|-|-|-|-|-"}));
}

// Guards against a bad period or a failing run destroying the previous result.
TEST_P(SurchargeReportTest, FailureKeepsThePreviousResult)
{
    sanitationMonth();
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::All, 0);
    const QStringList before = wspb();
    EXPECT_THROW(SanitationReportCompute(db(), "2", MonthBounds("200913"), MeterRange::All, 0), UserError);
    if (db().backend() == Backend::Sqlite) {
        db().exec("create trigger fail_total before insert on wspb when new.WSFX = '合计' "
                  "begin select raise(abort, 'forced failure'); end");
    } else {
        db().exec("create function fail_total() returns trigger as $$ begin raise exception 'forced failure'; end $$ "
                  "language plpgsql");
        db().exec("create trigger fail_total before insert on wspb for each row when (new.WSFX = '合计') "
                  "execute function fail_total()");
    }
    EXPECT_THROW(SecurityReportCompute(db(), "2", MonthOf(kMarch), 0, true), DbError);
    EXPECT_THROW(SewageReportCompute(db(), "2", MonthOf(kMarch)), DbError);
    EXPECT_EQ(wspb(), before);
}

// Guards against two workstations emptying and refilling wspb at once and leaving both runs' rows.
TEST_P(SurchargeReportTest, TwoWorkstationsLeaveOneCompleteResult)
{
    sanitationMonth();
    std::atomic<bool> failed{false};
    auto workstation = [&](MeterRange range) {
        try {
            Db own(settings());
            for (int i = 0; i < 20; ++i)
                SanitationReportCompute(own, "2", MonthBounds("200903"), range, 0);
        } catch (const UserError&) {
            failed = true;
        }
    };
    std::thread a(workstation, MeterRange::All);
    std::thread b(workstation, MeterRange::From700000);
    a.join();
    b.join();
    ASSERT_FALSE(failed);
    const QStringList rows = wspb();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.last() == "合计|39.75|5|-|-|-|-" || rows.last() == "合计|11|1|-|-|-|-") << rows.join(' ').toStdString();
}

// Guards against a rebuild that does not wait for another workstation's rebuild in progress: the
// other run's rows would survive beside its own.
TEST_P(SurchargeReportTest, RebuildWaitsForAnotherWorkstation)
{
    sanitationMonth();
    SanitationReportCompute(db(), "2", MonthBounds("200903"), MeterRange::All, 0);
    Transaction first(db()); // another workstation, part-way through its rebuild
    if (const QString lock = db().dialect().lockTableStatement("wspb"); !lock.isEmpty())
        db().exec(lock);
    db().exec("delete from wspb");
    db().exec("insert into wspb (WSFX) values ('其他')");
    std::atomic<bool> done{false};
    QString error;
    std::thread second([&] {
        try {
            Db own(settings());
            SecurityReportCompute(own, "2", MonthOf(kMarch), 0, true);
        } catch (const UserError& e) {
            error = e.message();
        }
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    first.commit();
    second.join();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(wspb(), (QStringList{"治安费|0|0|0|-|-|-", "合计|0|0|-|-|-|-"}));
}

class SurchargeWindowTest : public SurchargeReportTest {
protected:
    void SetUp() override
    {
        SurchargeReportTest::SetUp();
        copyTemplates(folder_, {"代收费报表.FR3"});
        put(db(), "BMJL", {{"BMDM", "6"}, {"BMMC", "晴川收费所"}, {"BMSM", "营业"}});
        sanitationMonth();
        for (const char* sbbh : {"000100", "700001"})
            collection({{"HDRQ", at(2009, 3, 8)}, {"WSF", 2.0}, {"BMDM", "6"}, {"SBBH", sbbh}, {"WSCLF", 3.0}});
        put(db(), "sf", {{"BMDM", "2"}, {"XLBH", 1}, {"SBBH", "000001"}, {"YHBH", "000000001"}});
    }
    QStringList gridRows(QWidget* w)
    {
        auto* g = w->findChild<QTableWidget*>("DBGrid1");
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c)
                cells << g->item(r, c)->text();
            out << cells.join('|');
        }
        return out;
    }
    void choose(QWidget* w, const QString& office)
    {
        auto* box = w->findChild<QComboBox*>("ComboBox2");
        box->setCurrentText(office);
        emit box->textActivated(office);
    }
    ScopedProgramFolder folder_;
    ScopedClock clock_{at(2009, 3, 20)};
    ScopedPrompter prompter_;
};

RAVIK_DB_TEST_SUITE(SurchargeWindowTest);

// Guards against the office list ignoring right 14 and against titles naming the wrong office or town.
TEST_P(SurchargeWindowTest, SanitationWindowComputesAndPrints)
{
    {
        ScopedLogin login(settings(), "2", false);
        TForm39 w;
        EXPECT_FALSE(w.officeList()->isEnabled());
        EXPECT_EQ(w.officeList()->currentText(), "客户服务中心");
        EXPECT_EQ(gridRows(&w), (QStringList{"卫生费(居民)|29.00|4", "卫生费(商业)|7.00|1", "合计|39.75|5"}));
    }
    ScopedLogin login(settings(), "2", true);
    TForm39 w;
    ASSERT_TRUE(w.officeList()->isEnabled());
    choose(&w, "晴川收费所");
    w.findChild<QRadioButton*>()->click(); // 晴川
    EXPECT_EQ(gridRows(&w).last(), "合计|2.00|1");
    w.findChild<QPushButton*>("TeThemeButton3")->click(); // the whole office, the town still chosen
    EXPECT_EQ(gridRows(&w).last(), "合计|4.00|2");
    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    const auto& doc = capture.documents().first();
    EXPECT_EQ(doc.templateName, "代收费报表");
    EXPECT_EQ(doc.text("Memo1"), "2009年03月份晴川镇卫生费统计报表");
    EXPECT_EQ(doc.text("Memo5"), "2009-03-20");
    EXPECT_EQ(doc.text("Memo2"), "卫生费项");
    ASSERT_EQ(doc.rows().size(), 3);
    EXPECT_EQ(fieldOf(doc.rows().last(), "YSJE").toDouble(), 4.0);

    // The all-offices entry keeps the office computed, and the title names it.
    choose(&w, kAllOffices);
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(capture.documents().last().text("Memo1"), "2009年03月份晴川收费所卫生费统计报表");
    EXPECT_TRUE(prompter_->shown.empty());
}

// Guards against the security window reading one month's tables with another month's bounds, and
// against an empty office column.
TEST_P(SurchargeWindowTest, SecurityWindowComputesAndPrints)
{
    bank({{"SFRQ", at(2009, 3, 9)}, {"AQF", 6.0}, {"AQZNJ", 1.0}});
    ScopedLogin login(settings(), "2", true);
    TForm399 w;
    EXPECT_EQ(gridRows(&w), (QStringList{"治安费|1|6.00", "合计|1|6.00"}));
    // The month box shows a month as the other report windows do, not a whole date.
    EXPECT_EQ(w.periodList()->currentText(), "200903");
    EXPECT_EQ(w.periodList()->itemText(1), "200902");
    w.show();
    keepScreenshot(w, "TForm399.png");
    w.periodList()->setCurrentText("200912");
    w.findChild<QPushButton*>("TeThemeButton3")->click();
    EXPECT_EQ(gridRows(&w), (QStringList{"治安费|0|0.00", "合计|0|0.00"}));
    ScopedPrintCapture capture;
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents().first().text("Memo1"), "2009年12月份客户服务中心治安费统计报表");
    EXPECT_EQ(capture.documents().first().text("Memo2"), "治安费项");
}

// Guards against the sewage window's rows or title going astray, and a missing template passing silently.
TEST_P(SurchargeWindowTest, SewageWindowComputesAndPrints)
{
    bank({{"SFRQ", at(2009, 3, 3)}, {"XLBH", 1}, {"WSCLF", 4.0}});
    ScopedLogin login(settings(), "3", true);
    TForm539 w;
    EXPECT_FALSE(w.officeList()->isEnabled()); // only offices 1 and 2 choose
    EXPECT_EQ(w.officeList()->currentText(), "");
    EXPECT_EQ(gridRows(&w), (QStringList{"合计|||"}));
    ScopedLogin second(settings(), "2", true);
    TForm539 w2;
    EXPECT_EQ(gridRows(&w2), (QStringList{"污水处理费|4.00|1|1", "合计|4.00|1|"}));
    ScopedPrintCapture capture;
    w2.findChild<QPushButton*>("TeThemeButton1")->click();
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents().first().text("Memo1"), "2009年03月份客户服务中心污水处理费统计报表");
    QFile::remove(folder_.file("报表/代收费报表.FR3"));
    w2.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(prompter_->texts(), QStringList{"报表模板文件“报表/代收费报表.FR3”不存在，无法打印。"});
}

} // namespace
