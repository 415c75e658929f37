#include "core/db/schema.h"
#include "core/month_end/month_end.h"
#include "core/month_end/month_end_window.h"
#include "tests/operators/test_helpers.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QPushButton>
#include <QCheckBox>
#include <QThread>

using namespace ravik;

namespace {

// Every column of a fresh sf row: the schema's defaults (0 for the money columns, NULL elsewhere).
QVariantMap defaultBillRow()
{
    QVariantMap row;
    for (const ColumnDef& c : findTable(QStringLiteral("sf"))->columns)
        row.insert(c.name.toLower(), c.notNull && c.defaultValue == QLatin1String("0") ? QVariant(0.0) : QVariant());
    return row;
}

QVariantMap merged(QVariantMap base, const QVariantMap& changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        base.insert(it.key().toLower(), it.value());
    return base;
}

void expectRow(const QVariantMap& actual, const QVariantMap& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        const QVariant a = actual.value(it.key());
        const QVariant& e = it.value();
        SCOPED_TRACE(std::string(what) + " column " + it.key().toStdString());
        if (e.isNull()) {
            EXPECT_TRUE(a.isNull()) << a.toString().toStdString();
        } else if (e.typeId() == QMetaType::QDate) {
            EXPECT_EQ(Db::toDate(a), e.toDate());
        } else if (e.typeId() == QMetaType::QString) {
            EXPECT_FALSE(a.isNull());
            EXPECT_EQ(a.toString().trimmed(), e.toString());
        } else {
            EXPECT_FALSE(a.isNull());
            EXPECT_DOUBLE_EQ(a.toDouble(), e.toDouble());
        }
    }
}

void setSetting(Db& db, const QString& kind, const QString& mt)
{
    db.exec("update base set mt=:m where sm=:s", {{":m", mt}, {":s", kind}});
}

// An unpaid row with arrears and every surcharge, on a route the old archive loop skipped.
const QVariantMap kUnpaid{
    {"YHBH", "000000101"}, {"XLBH", 150},       {"SBBH", "000101"},  {"YHMC", "欠费户"},  {"BMDM", "2"},
    {"YSXZ", "1"},         {"SKFS", 2},         {"SFBZ", 0},         {"SFDJ", 1.5},       {"WSCLFL", 0.5},
    {"SSSL", 30.0},        {"BYYS", 20.0},      {"QFSL", 10.0},      {"SYXD", 100.0},     {"BYXD", 120.0},
    {"SYYS", 15.0},        {"ZNJ", 2.5},        {"ZNYF", 1},         {"BYSF", 30.0},      {"FJF", 0.25},
    {"WSCLF", 10.0},       {"WSCQF", 5.0},      {"WSCZNJ", 0.5},     {"CZF", 3.0},        {"AQF", 8.0},
    {"AQQF", 8.0},         {"AQZNJ", 1.0},      {"WSF", 10.0},       {"WSQF", 10.0},      {"WSZNJ", 1.0},
    {"XFJE", 4.0},         {"XFQF", 2.0},       {"XFSL", 6.0},       {"SSJE", 100.0},     {"ZZBZ", "V"},
    {"SYZZBZ", "X"},       {"KPBZ", 1},         {"WSPZ", 1},         {"CBBZ", 3},         {"HBSL", 2.0},
    {"BEZU", "备注"},      {"WSFP", "123"},     {"FPBH", "456"},     {"SELE", 1},         {"CPH", 8},
    {"SFPJ", 0},           {"CBRQ", QDate(2015, 1, 20)},             {"WSFL", 10.0}};

// A row paid in cash, not read this month, without a route.
const QVariantMap kPaid{
    {"YHBH", "000000102"}, {"SBBH", "000102"}, {"YHMC", "已缴户"}, {"BMDM", "2"},   {"SKFS", 11},
    {"SFBZ", 2},           {"SFDJ", 1.5},      {"SSSL", 5.0},      {"BYYS", 5.0},   {"SYXD", 50.0},
    {"BYXD", -1.0},        {"ZNJ", 1.0},       {"ZNYF", 3},        {"SSJE", 7.5},   {"BYSF", 7.5},
    {"ZZBZ", "V"},         {"SYZZBZ", "V"},    {"QYZZBZ", "X"},    {"WSQF", 1.0},   {"XFJE", 1.0},
    {"XFQF", 1.0},         {"XFSL", 1.0},      {"FPBH", "789"},    {"CBRQ", QDate(2015, 2, 20)},
    {"SFRQ", QDate(2015, 2, 21)}};

} // namespace

class MonthEndTest : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        db().exec("delete from sf");
        setSetting(db(), "滞纳金率", "5");
        for (const char* kind : {"水费滞纳金", "排污费滞纳金", "卫生费滞纳金", "治安费滞纳金"})
            setSetting(db(), QString::fromUtf8(kind), "是");
    }

    void insertBothRows()
    {
        test::insertRow(db(), "sf", kUnpaid);
        test::insertRow(db(), "sf", kPaid);
    }
};

// Every carried column of an unpaid and a paid row, and their archived copies, exactly.
TEST_P(MonthEndTest, CarriesUnpaidRowsAndResetsPaidRowsAndArchivesBoth)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    insertBothRows();
    const MonthEndSettings settings = ReadMonthEndSettings(db());
    EXPECT_EQ(settings.rate, Money::fromRaw(500));

    CarryForwardMonth(db(), settings);

    const QVariantMap unpaidIn = merged(defaultBillRow(), kUnpaid);
    const QVariantMap paidIn = merged(defaultBillRow(), kPaid);

    // Archived as they stood after the reading fill and the reading-date move, into February's table.
    const auto archived = test::readRows(db(), "dak2");
    ASSERT_EQ(archived.size(), 2);
    expectRow(archived[0], merged(unpaidIn, {{"CBRQ", QDate(2015, 2, 10)}}), "archived unpaid");
    expectRow(archived[1], merged(paidIn, {{"BYXD", 50.0}}), "archived paid");
    EXPECT_EQ(db().scalar("select count(*) from dak3").toInt(), 0);
    // The archive copy skipped re-checking widths; the connection checks them again afterwards.
    EXPECT_THROW(db().exec("insert into dak2 (SBBH) values ('1234567')"), DbError);

    const auto rows = test::readRows(db(), "sf");
    ASSERT_EQ(rows.size(), 2);
    // 30 x 1.50 x 0.05 = 2.25 water late fee; 30 x 0.50 x 0.05 = 0.75 < 1 gives 1 sewage late fee.
    expectRow(rows[0],
              merged(unpaidIn, {{"CBRQ", QDate(2015, 2, 10)}, {"QFSL", 30.0},   {"ZNJ", 4.75},     {"WSCZNJ", 1.5},
                                {"ZNYF", 2},                    {"WSCQF", 15.0},  {"WSCLF", 0.0},    {"WSQF", 20.0},
                                {"WSF", 0.0},                   {"WSZNJ", 2.0},   {"AQQF", 16.0},    {"AQF", 0.0},
                                {"AQZNJ", 2.0},                 {"SSJE", 115.5},  {"QYZZBZ", "X"},   {"SYZZBZ", "V"},
                                {"ZZBZ", ""},                   {"BYSF", 0.0},    {"FJF", 0.0},      {"KPBZ", 0},
                                {"WSPZ", 0},                    {"CBBZ", 0},      {"HBSL", 0.0},     {"BEZU", QVariant()},
                                {"WSFP", QVariant()},           {"FPBH", QVariant()}, {"SELE", 0},   {"SFBZ", 0},
                                {"SYYS", 20.0},                 {"BYYS", 0.0},    {"SYXD", 120.0},   {"BYXD", -1.0},
                                {"CPH", QVariant()},            {"SFPJ", QVariant()}, {"XFQF", 6.0}, {"XFJE", 0.0},
                                {"XFSL", 0.0}}),
              "carried unpaid");
    expectRow(rows[1],
              merged(paidIn, {{"ZNJ", 0.0},   {"ZNYF", 0},    {"WSQF", 0.0},         {"QFSL", 0.0},         {"SSJE", 0.0},
                              {"SSSL", 0.0},  {"BYSF", 0.0},  {"ZZBZ", QVariant()},  {"SYZZBZ", QVariant()}, {"QYZZBZ", QVariant()},
                              {"KPBZ", 0},    {"WSPZ", 0},    {"CBBZ", 0},           {"FPBH", QVariant()},  {"SELE", 0},
                              {"SFBZ", 0},    {"SYXD", 50.0}, {"BYXD", -1.0},        {"SYYS", 5.0},         {"BYYS", 0.0},
                              {"XFJE", 0.0},  {"XFQF", 0.0},  {"XFSL", 0.0}}),
              "reset paid");
}

// The archive month and the moved reading dates follow the day of the run.
TEST(MonthEndCalendar, ArchivesThePreviousMonthBeforeThe15th)
{
    const struct {
        QDate today;
        int year, month;
    } cases[] = {{{2015, 3, 14}, 2015, 2}, {{2015, 3, 15}, 2015, 3}, {{2016, 1, 5}, 2015, 12}, {{2015, 12, 31}, 2015, 12}};
    for (const auto& c : cases) {
        const ArchiveMonth m = archiveMonthFor(c.today);
        EXPECT_EQ(m.year, c.year) << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(m.month, c.month) << c.today.toString(Qt::ISODate).toStdString();
    }
}

// The rate row is a percentage held to four decimals; a text that is no rate is refused with a
// message, never with a crash.
TEST_P(MonthEndTest, RateTextBecomesMoneyOrIsRefused)
{
    const struct {
        const char* mt;
        std::int64_t raw; // -1: refused
    } cases[] = {{"5", 500}, {" 5.5 ", 550}, {"0.125", 13}, {"0", 0}, {"abc", -1}, {"1e30", -1}};
    for (const auto& c : cases) {
        setSetting(db(), "滞纳金率", QString::fromUtf8(c.mt));
        if (c.raw < 0) {
            EXPECT_THROW(ReadMonthEndSettings(db()), UserError) << c.mt;
        } else {
            EXPECT_EQ(ReadMonthEndSettings(db()).rate, Money::fromRaw(c.raw)) << c.mt;
        }
    }
}

// Rate 0 still charges 1.00; a removed meter keeps its reading; no sewage fee without a sewage rate.
TEST_P(MonthEndTest, LateFeeFloorRemovedMetersAndSewageWithoutRate)
{
    test::ScopedClock clock(QDateTime(QDate(2016, 1, 5), QTime(9, 0)));
    setSetting(db(), "滞纳金率", "0");
    test::insertRow(db(), "sf", {{"SBBH", "000201"}, {"SFBZ", 0}, {"SKFS", 11}, {"SFDJ", 1.5}, {"SSSL", 30.0},
                                 {"BYYS", 30.0}, {"BYXD", 80.0}, {"BYSF", 45.0}, {"SSJE", 45.0}, {"ZNJ", 0.004}});
    test::insertRow(db(), "sf", {{"SBBH", "000202"}, {"SFBZ", 0}, {"SKFS", 2}, {"SSSL", 0.0}, {"CZF", 5.0},
                                 {"SSJE", 5.0}, {"BYXD", 10.0}, {"WSCZNJ", 0.5}});
    CarryForwardMonth(db(), ReadMonthEndSettings(db()));

    EXPECT_EQ(db().scalar("select count(*) from dak12").toInt(), 2);
    const auto rows = test::readRows(db(), "sf");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0]["znj"].toDouble(), 1.0); // 0.004 + 1, stored with two decimals
    EXPECT_DOUBLE_EQ(rows[0]["byxd"].toDouble(), 80.0);
    EXPECT_DOUBLE_EQ(rows[0]["syxd"].toDouble(), 80.0);
    EXPECT_DOUBLE_EQ(rows[0]["wscznj"].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(rows[0]["ssje"].toDouble(), 46.0);
    EXPECT_DOUBLE_EQ(rows[1]["znj"].toDouble(), 0.0); // nothing billed, no late fee
    EXPECT_DOUBLE_EQ(rows[1]["wscznj"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(rows[1]["ssje"].toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(rows[1]["byxd"].toDouble(), -1.0);
}

// A failure at any point of the run leaves the bill rows and the archive as they were.
TEST_P(MonthEndTest, FailureMidwayLeavesEveryTableUnchanged)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    insertBothRows();
    const QStringList sfBefore = test::snapshot(db(), "sf");
    const QStringList dakBefore = test::snapshot(db(), "dak2");
    // 0 before the first stretch of rows, 49 between the two rows' stretches, 99 after the last
    // (100 is given once the run is saved).
    for (int failAt : {0, 49, 99}) {
        MonthEndOptions options;
        options.progress = [failAt](int p) {
            if (p >= failAt)
                throw UserError(QStringLiteral("中断"));
        };
        EXPECT_THROW(CarryForwardMonth(db(), ReadMonthEndSettings(db()), options), UserError) << failAt;
        EXPECT_EQ(test::snapshot(db(), "sf"), sfBefore) << failAt;
        EXPECT_EQ(test::snapshot(db(), "dak2"), dakBefore) << failAt;
    }
    // And the run then goes through whole, the gauge stepping with the rows; the commit, which
    // gives the window no moment, is announced before it starts and the gauge is full after it.
    QList<int> steps;
    MonthEndOptions options;
    options.progress = [&steps](int p) { steps << p; };
    options.saving = [&steps] { steps << -1; };
    CarryForwardMonth(db(), ReadMonthEndSettings(db()), options);
    EXPECT_EQ(steps, QList<int>({0, 49, 99, -1, 100}));
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 2);
}

// The window asks twice, carries once, and refuses a second run without touching anything.
TEST_P(MonthEndTest, WindowCarriesOnceAndRefusesASecondRun)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    test::ScopedAppContext ctx(settings());
    insertBothRows();
    const QStringList before = test::snapshot(db(), "sf");
    {
        test::ScopedPrompter prompter;
        prompter->answer({true, false}); // backed up, then cancelled
        TForm38 w;
        w.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts(), QStringList({month_end_text::kBackupFirst, month_end_text::kConfirm}));
        EXPECT_EQ(test::snapshot(db(), "sf"), before);
    }
    {
        test::ScopedPrompter prompter;
        TForm38 w;
        w.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts(),
                  QStringList({month_end_text::kBackupFirst, month_end_text::kConfirm, month_end_text::kDone}));
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    const QStringList sfAfter = test::snapshot(db(), "sf");
    const QStringList dakAfter = test::snapshot(db(), "dak2");
    {
        test::ScopedPrompter prompter;
        TForm38 w;
        w.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts(), QStringList({month_end_text::kAlreadyCarried}));
    }
    EXPECT_THROW(CarryForwardMonth(db(), ReadMonthEndSettings(db())), UserError);
    EXPECT_EQ(test::snapshot(db(), "sf"), sfAfter);
    EXPECT_EQ(test::snapshot(db(), "dak2"), dakAfter);
}

// Guards against the carry wiping rows that are out at the bank (SFBZ 6): they were set to owe 0
// and reopened, so the bank's return could no longer be posted. The run is refused, naming how
// many rows of which banks, before any question; nothing changes.
TEST_P(MonthEndTest, RefusesWhileRowsAreOutAtTheBank)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    test::ScopedAppContext ctx(settings());
    insertBothRows();
    test::insertRow(db(), "BANKCODE", {{"CODE", "301"}, {"BANKNAME", "邮政储蓄银行"}, {"SM", "银行划款"}});
    for (const auto& [meter, bank] : {std::pair{"000201", "301"}, {"000202", "301"}, {"000203", "999"}})
        test::insertRow(db(), "sf", {{"SBBH", meter}, {"SKFS", 1}, {"SFBZ", 6}, {"KHYH", bank}, {"SSJE", 20.0}, {"BYSF", 20.0}});
    const QStringList before = test::snapshot(db(), "sf");
    const QString refusal = "还有3户已送银行划款、等待银行返回（邮政储蓄银行2户、农村信用合作社1户），不能结转！"
                            "请先回盘（返回扣款文件），或在“制划款文件”中用“数据全部返回”取回后再结转。";
    {
        test::ScopedPrompter prompter;
        TForm38 w;
        w.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts(), QStringList({refusal}));
    }
    try {
        CarryForwardMonth(db(), ReadMonthEndSettings(db()));
        ADD_FAILURE() << "carried while rows were out at the bank";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), refusal);
    }
    EXPECT_EQ(test::snapshot(db(), "sf"), before);
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 0);

    // Returned (posted or taken back), the carry goes through.
    db().exec("update sf set SFBZ=1 where SFBZ=6");
    CarryForwardMonth(db(), ReadMonthEndSettings(db()));
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 5);
}

// Guards against a second carry of the same month when a row in credit keeps its water fee (the
// sum of BYSF then never reaches 0): the month got a second late fee and a second archive.
TEST_P(MonthEndTest, ACreditRowDoesNotLetTheMonthBeCarriedTwice)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    insertBothRows();
    test::insertRow(db(), "sf", {{"SBBH", "000103"}, {"SKFS", 2}, {"SFBZ", 0}, {"SSJE", -5.0}, {"BYSF", 3.0}, {"BYXD", 10.0}});
    db().exec("insert into base (SM, MT) values ('已结转月份', '2015-01')"); // an earlier month's carry
    CarryForwardMonth(db(), ReadMonthEndSettings(db()));
    EXPECT_EQ(db().scalar("select MT from base where SM='已结转月份'").toString(), "2015-02");
    EXPECT_GT(db().scalar("select sum(BYSF) from sf").toDouble(), 0.0);

    const QStringList after = test::snapshot(db(), "sf");
    EXPECT_TRUE(MonthAlreadyCarried(db()));
    try {
        CarryForwardMonth(db(), ReadMonthEndSettings(db()));
        ADD_FAILURE() << "the month was carried twice";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), month_end_text::kAlreadyCarried);
    }
    EXPECT_EQ(test::snapshot(db(), "sf"), after);
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 3);
    EXPECT_EQ(db().scalar("select ZNYF from sf where SBBH='000101'").toInt(), 2);

    // The next month (from the 15th) is carried as usual.
    clock.clock().set(QDateTime(QDate(2015, 3, 20), QTime(9, 0)));
    EXPECT_FALSE(MonthAlreadyCarried(db()));
}

// A month-end whose COMMIT reached the server but whose answer was lost was reported as not
// carried (run again, it then said the month was carried already). The server is asked: the
// carry stands and is reported done, and its mark went with its connection.
TEST_P(MonthEndTest, AMonthEndWhoseCommitAnswerWasLostIsReportedCarried)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "SQLite runs inside the program: its commit has no answer to lose";
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    insertBothRows();
    Db::loseAnswerToNextCommit();
    EXPECT_NO_THROW(CarryForwardMonth(db(), ReadMonthEndSettings(db())));
    EXPECT_TRUE(MonthAlreadyCarried(db()));
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), db().scalar("select count(*) from sf").toInt());
    Db otherStation(settings());
    for (int i = 0; i < 200 && otherStation.monthEndRunning(); ++i) // the lost session ends a moment later
        QThread::msleep(10);
    EXPECT_FALSE(otherStation.monthEndRunning());
}

// Guards against a carry that stands without its carried-month marker: when writing the marker
// fails, nothing of the carry remains.
TEST_P(MonthEndTest, CarryIsUndoneWhenItsMarkerCannotBeWritten)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    insertBothRows();
    test::refuseWrites(db(), "base", "insert", "new.SM='已结转月份'");
    const QStringList before = test::snapshot(db(), "sf");
    EXPECT_THROW(CarryForwardMonth(db(), ReadMonthEndSettings(db())), UserError);
    EXPECT_EQ(test::snapshot(db(), "sf"), before);
    EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 0);
}

// Re-pricing takes price and rates from the code tables and recomputes what is due.
TEST_P(MonthEndTest, RepricingTakesTheCodeTables)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 20), QTime(9, 0)));
    db().exec("delete from YSXZK");
    db().exec("delete from WFXZK");
    test::insertRow(db(), "YSXZK", {{"YSXZ", "1"}, {"SFDJ", 1.0}, {"WSCLFL", 0.25}, {"AQFL", 4.0}});
    test::insertRow(db(), "YSXZK", {{"YSXZ", "1"}, {"SFDJ", 2.0}, {"WSCLFL", 0.5}, {"AQFL", 6.0}});
    test::insertRow(db(), "WFXZK", {{"WFXZ", "1"}, {"WSFL", 12.0}});
    // Unpaid: 10 arrears + 10 this month; after the carry QFSL 20, ZNJ 1 (rate 5%: 10 x 1.5 x 0.05 < 1).
    test::insertRow(db(), "sf", {{"SBBH", "000301"}, {"YSXZ", "1"}, {"WFXZ", "1"}, {"SFBZ", 0}, {"SKFS", 2},
                                 {"SFDJ", 1.5}, {"SSSL", 10.0}, {"BYYS", 10.0}, {"QFSL", 10.0}, {"BYXD", 20.0},
                                 {"BYSF", 15.0}, {"SSJE", 15.0}});
    setSetting(db(), "排污费滞纳金", "否");
    MonthEndOptions options;
    options.reprice = true;
    CarryForwardMonth(db(), ReadMonthEndSettings(db()), options);
    const auto rows = test::readRows(db(), "sf");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0]["sfdj"].toDouble(), 2.0); // the later code row wins
    EXPECT_DOUBLE_EQ(rows[0]["wsclfl"].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(rows[0]["aqfl"].toDouble(), 6.0);
    EXPECT_DOUBLE_EQ(rows[0]["wsfl"].toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(rows[0]["wscqf"].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(rows[0]["ssje"].toDouble(), 10.0 + 40.0 + 1.0); // wscqf + sfdj x qfsl + znj
}

RAVIK_DB_TEST_SUITE(MonthEndTest);

namespace {

class MonthEndRaceTest : public MonthEndTest {};

// Guards against two workstations both carrying the month (every row archived twice, unpaid rows
// carried a second month): the second run waits for the first and then finds the month carried.
TEST_P(MonthEndRaceTest, TwoWorkstationsAtOnceCarryOnce)
{
    test::ScopedClock clock(QDateTime(QDate(2015, 3, 14), QTime(9, 0)));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        db().exec("delete from sf");
        db().exec("delete from dak2");
        db().exec("delete from base where SM='已结转月份'");
        insertBothRows();
        // A row in credit keeps its water fee through the carry: the sum guard alone lets a second run in.
        test::insertRow(db(), "sf", {{"SBBH", "000103"}, {"SKFS", 2}, {"SFBZ", 0}, {"SSJE", -5.0}, {"BYSF", 3.0}, {"BYXD", 10.0}});
        const MonthEndSettings settings = ReadMonthEndSettings(db());
        const auto outcome = test::raceTwoConnections(this->settings(), [&](Db& own) { CarryForwardMonth(own, settings); });
        ASSERT_TRUE(outcome[0] && outcome[1]);
        const QStringList messages{*outcome[0], *outcome[1]};
        EXPECT_EQ(messages.count(QString()), 1) << messages.join(" | ").toStdString();
        EXPECT_EQ(messages.count(month_end_text::kAlreadyCarried), 1) << messages.join(" | ").toStdString();
        EXPECT_EQ(db().scalar("select count(*) from dak2").toInt(), 3);
        EXPECT_EQ(db().scalar("select ZNYF from sf where SBBH='000101'").toInt(), 2); // carried one month
    }
}

RAVIK_DB_TEST_SUITE(MonthEndRaceTest);

} // namespace
