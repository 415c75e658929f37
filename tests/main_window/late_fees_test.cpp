// The daily late-fee settlement on both back ends.
#include "charging/late_fees.h"
#include "core/db/db.h"
#include "tests/support/fixtures.h"

#include "core/db/dialect.h"

#include <QSqlQuery>
#include <chrono>
#include <optional>
#include <thread>

namespace ravik {
namespace {

using test::DbTest;

struct BillRow {
    QString sbbh;
    int znyf;
    int skfs;
    int sfbz;
    double qfsl, sfdj, znj, sssl, wsf;
};

class LateFeeSettlementTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        clock_ = std::make_unique<test::ScopedClock>(QDateTime(QDate(2015, 12, 20), QTime(8, 0, 10)));
        db().exec(QStringLiteral("delete from sf"));
    }

    void insert(const BillRow& r)
    {
        db().exec(QStringLiteral("insert into sf (SBBH, BMDM, ZNYF, SKFS, SFBZ, QFSL, SFDJ, ZNJ, SSSL, WSF, AQF) "
                                 "values (:a, '2', :b, :c, :d, :e, :f, :g, :h, :i, 8)"),
                  {{":a", r.sbbh}, {":b", r.znyf}, {":c", r.skfs}, {":d", r.sfbz}, {":e", r.qfsl},
                   {":f", r.sfdj}, {":g", r.znj}, {":h", r.sssl}, {":i", r.wsf}});
    }

    // SBBH -> "ZNJ|SSJE" as "0.00" texts.
    QMap<QString, QString> amounts()
    {
        QMap<QString, QString> m;
        QSqlQuery q = db().query(QStringLiteral("select SBBH, ZNJ, SSJE from sf"));
        while (q.next())
            m.insert(q.value(0).toString(), Money::fromDouble(q.value(1).toDouble(), Rounding::HalfAwayFromZero).format00() + '|'
                                                + Money::fromDouble(q.value(2).toDouble(), Rounding::HalfAwayFromZero).format00());
        return m;
    }

    int dayRows() { return db().scalar(QStringLiteral("select count(*) from znjjl")).toInt(); }

    void insertSample()
    {
        insert({"000001", 2, 1, 0, 10, 1.5, 1.2, 20, 3});  // bank debit, overdue, unpaid
        insert({"000002", 1, 2, 0, 0, 2.0, 0, 5, 0});      // cash, overdue, unpaid
        insert({"000003", 3, 3, 0, 10, 1.5, 1, 10, 0});    // unit collection: untouched
        insert({"000004", 2, 1, 6, 10, 1.5, 1, 10, 0});    // sent for bank debit: untouched
        insert({"000005", 0, 2, 0, 10, 1.5, 1, 10, 0});    // not overdue: untouched
    }

    std::unique_ptr<test::ScopedClock> clock_;
};

// Guards against charging the wrong rows, charging twice a day, or leaving no record of the day.
TEST_P(LateFeeSettlementTest, ChargesExactlyTheQualifyingRowsOncePerDay)
{
    insertSample();
    const QMap<QString, QString> before = amounts();
    std::vector<int> progress;
    const auto result = SettleLateFees(db(), Money(), Money::fromCents(50), [&](int p) { progress.push_back(p); });
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(progress.back(), 100);

    QMap<QString, QString> expected = before;
    expected["000001"] = "1.70|42.70"; // 20 x 1.5 + 1.70 + 3 + 8
    expected["000002"] = "0.50|18.50"; // 5 x 2 + 0.50 + 8
    EXPECT_EQ(amounts(), expected);

    ASSERT_EQ(dayRows(), 1);
    QSqlQuery day = db().query(QStringLiteral("select jssj, jsrq, jsbz from znjjl"));
    ASSERT_TRUE(day.next());
    EXPECT_EQ(day.value(0).toString(), "8:00:10");
    EXPECT_EQ(Db::toDate(day.value(1)), QDate(2015, 12, 20));
    EXPECT_EQ(day.value(2).toString(), "1");

    // Later the same day (another check, another workstation): nothing more.
    clock_->clock().advanceSeconds(6000);
    EXPECT_FALSE(SettleLateFees(db(), Money(), Money::fromCents(50)).ran);
    EXPECT_EQ(amounts(), expected);
    EXPECT_EQ(dayRows(), 1);

    // The next day charges again.
    clock_->clock().advanceSeconds(24 * 3600);
    EXPECT_TRUE(SettleLateFees(db(), Money(), Money::fromCents(50)).ran);
    EXPECT_EQ(amounts()["000002"], "1.00|19.00");
    EXPECT_EQ(dayRows(), 2);
}

// Guards against a day recorded elsewhere between the due check and the run being charged again.
TEST_P(LateFeeSettlementTest, DayAlreadyRecordedChargesNothing)
{
    insertSample();
    db().exec(QStringLiteral("insert into znjjl (jssj, jsrq, jsbz) values ('7:59:00', :d, '1')"),
              {{":d", db().dateValue(QDate(2015, 12, 20))}});
    const QMap<QString, QString> before = amounts();
    EXPECT_FALSE(SettleLateFees(db(), Money(), Money::fromCents(50)).ran);
    EXPECT_EQ(amounts(), before);
    EXPECT_EQ(dayRows(), 1);
}

// Guards against two workstations both charging the same day: the second one waits for the
// first one's transaction and then finds the day recorded.
TEST_P(LateFeeSettlementTest, SecondWorkstationWaitsAndChargesNothing)
{
    insertSample();
    const QDate today(2015, 12, 20);
    Transaction first(db()); // the first workstation, part-way through its run
    if (const QString lock = db().dialect().lockTableStatement("znjjl"); !lock.isEmpty())
        db().exec(lock);
    db().query(QStringLiteral("select rid from sf where SBBH='000001'") + db().dialect().rowLockSuffix());

    std::optional<LateFeeSettlementResult> second;
    QString error;
    std::thread other([&] {
        try {
            Db own(settings());
            second = SettleLateFees(own, Money(), Money::fromCents(50));
        } catch (const DbError& e) {
            error = e.message();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(second.has_value()); // still waiting for the first workstation
    db().exec(QStringLiteral("update sf set ZNJ = ZNJ + 0.5 where znyf>0 and (skfs=1 OR skfs=2) and sfbz=0"));
    db().exec(QStringLiteral("insert into znjjl (jssj, jsrq, jsbz) values ('8:00:10', :d, '1')"), {{":d", db().dateValue(today)}});
    const QMap<QString, QString> charged = [&] {
        first.commit();
        return amounts();
    }();
    other.join();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->ran);
    EXPECT_EQ(amounts(), charged);
    EXPECT_EQ(amounts()["000002"].section('|', 0, 0), "0.50");
    EXPECT_EQ(dayRows(), 1);
}

// Guards against a run that fails part-way leaving some rows charged (a later run would charge
// them twice).
TEST_P(LateFeeSettlementTest, FailedRunChargesNothing)
{
    insertSample();
    insert({"000006", 1, 1, 0, 0, 1.5, 0, 1, 0});
    if (db().backend() == Backend::Sqlite) {
        db().exec(QStringLiteral("create trigger fail_late_fee before update on sf when old.SBBH = '000006' "
                                 "begin select raise(abort, 'forced failure'); end"));
    } else {
        db().exec(QStringLiteral("create function fail_late_fee() returns trigger as $$ begin "
                                 "raise exception 'forced failure'; end $$ language plpgsql"));
        db().exec(QStringLiteral("create trigger fail_late_fee before update on sf for each row "
                                 "when (old.SBBH = '000006') execute function fail_late_fee()"));
    }
    const QMap<QString, QString> before = amounts();
    std::vector<int> progress;
    LateFeeSettlementOptions oneRowAtATime;
    oneRowAtATime.batchRows = 1;
    try {
        SettleLateFees(db(), Money(), Money::fromCents(50), [&](int p) { progress.push_back(p); }, oneRowAtATime);
        FAIL() << "the forced failure did not surface";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("forced failure")) << e.message().toStdString();
    }
    EXPECT_EQ(progress.size(), 2u); // the first two rows had been written when it failed
    EXPECT_EQ(amounts(), before);
    EXPECT_EQ(dayRows(), 0);
    EXPECT_FALSE(db().inTransaction());
}

// Guards against an empty run writing anything to the bill rows or moving the gauge.
TEST_P(LateFeeSettlementTest, NoQualifyingRowsWritesOnlyTheDayRow)
{
    insert({"000003", 3, 3, 0, 10, 1.5, 1, 10, 0});
    const QMap<QString, QString> before = amounts();
    bool moved = false;
    EXPECT_TRUE(SettleLateFees(db(), Money(), Money::fromCents(50), [&](int) { moved = true; }).ran);
    EXPECT_FALSE(moved);
    EXPECT_EQ(amounts(), before);
    EXPECT_EQ(dayRows(), 1);
}

// Guards against the server working the amounts out differently from the row arithmetic below:
// values on a half cent or half ten-thousandth, floating values just under a half, values near
// the edge between the server's floating and exact paths, credits, a fee under the minimum, and
// stretches of one and of several rows.
TEST_P(LateFeeSettlementTest, EveryBackEndChargesAsTheRowArithmetic)
{
    struct Row {
        QVariant qfsl, sfdj, znj, sssl, aqf, wsf, xfqf;
    };
    const Row rows[] = {
        {10, 1.5, 1.2, 20, 8, 3, 0},
        {1, 1.5, 1.005, 2, 0.125, 0.005, 0},             // 1.005 is stored just under 1.005
        {3, 0.1, 0.0049999999, 1, 2.675, 1.115, -0.015}, // 2.675 and 1.115 likewise
        {7, 0.3, -1.005, 3, 0, 0, 0},                      // a credit rounds away from zero
        {0.3, 0.5, 0, 0, 0, 0, 0},                         // a fee of 0.000075: the minimum
        {2.5, 1.3, 0, 0, 0, 0.00005, 0},                   // a half ten-thousandth alone
        {123456.7, 3.33, 9876.545, 1000.1, 0.0001, 99.995, 0.00015},
        {1, 0.3, 0.07, 0.1, 0.2, 0.3, 0.1},                // 0.1 + 0.2 is not 0.3 in floating point
        {1, 1.5, 1.01, 1, 0, 0, 0},                        // 1.01 + the minimum: 1.025, up to 1.03
        {1, 1.5, 1.23456789, 1, 0.00004, 0.00006, 0.000035}, // ten-thousandths 0.4, 0.6 and 0.35 off whole
    };
    int i = 0;
    for (const Row& r : rows)
        db().exec(QStringLiteral("insert into sf (SBBH, BMDM, ZNYF, SKFS, SFBZ, QFSL, SFDJ, ZNJ, SSSL, AQF, WSF, XFQF) "
                                 "values (:a, '2', 1, 1, 0, :b, :c, :d, :e, :f, :g, :h)"),
                  {{":a", QStringLiteral("%1").arg(++i, 6, 10, QChar('0'))}, {":b", r.qfsl}, {":c", r.sfdj},
                   {":d", r.znj}, {":e", r.sssl}, {":f", r.aqf}, {":g", r.wsf}, {":h", r.xfqf}});

    const Money rate = Money::fromRaw(15); // 0.15 %: fees with a fifth decimal
    const Money minimum = Money::fromRaw(150);
    QMap<QString, std::pair<double, double>> expected;
    {
        QSqlQuery q = db().query(QStringLiteral("select SBBH, QFSL, SFDJ, ZNJ, SSSL, AQF, WSF, XFQF from sf"));
        while (q.next()) {
            LateFeeRowValues v;
            v.QFSL = q.value(1).toDouble();
            v.SFDJ = q.value(2).toDouble();
            v.ZNJ = q.value(3).toDouble();
            v.SSSL = q.value(4).toDouble();
            v.AQF = q.value(5).toDouble();
            v.WSF = q.value(6).toDouble();
            v.XFQF = q.value(7).toDouble();
            const LateFeeRowResult r = settleLateFeeRow(v, rate, minimum);
            expected.insert(q.value(0).toString(), {r.znj.toDouble(), r.ssje.toDouble()});
        }
    }
    for (int batch : {1, 3}) {
        // Each pass starts from the rows as inserted.
        db().exec(QStringLiteral("delete from znjjl"));
        i = 0;
        for (const Row& r : rows)
            db().exec(QStringLiteral("update sf set ZNJ=:z, SSJE=0 where SBBH=:s"),
                      {{":z", r.znj}, {":s", QStringLiteral("%1").arg(++i, 6, 10, QChar('0'))}});
        LateFeeSettlementOptions options;
        options.batchRows = batch;
        EXPECT_EQ(SettleLateFees(db(), rate, minimum, {}, options).rows, int(std::size(rows)));
        QSqlQuery q = db().query(QStringLiteral("select SBBH, ZNJ, SSJE from sf"));
        while (q.next()) {
            const auto want = expected.value(q.value(0).toString());
            EXPECT_EQ(q.value(1).toDouble(), want.first) << "ZNJ of " << q.value(0).toString().toStdString() << " in batches of " << batch;
            EXPECT_EQ(q.value(2).toDouble(), want.second) << "SSJE of " << q.value(0).toString().toStdString() << " in batches of " << batch;
        }
    }
}

RAVIK_DB_TEST_SUITE(LateFeeSettlementTest);

// The arithmetic of one row: the fee, the minimum, the "0.00" late fee and the amount due.
TEST(LateFeeRow, FeeMinimumAndRounding)
{
    struct Case {
        double qfsl, sfdj, znj;
        Money rate, min;
        const char* znjText;
    };
    const Case cases[] = {
        {10, 1.5, 1.2, Money(), Money::fromCents(50), "1.70"},
        {10, 1.5, 1.2, Money(), Money::fromRaw(3330), "1.53"},       // 1.533 through "0.00"
        {10, 1.5, 0, Money::fromRaw(500), Money::fromCents(1), "0.75"}, // 5 %: 10 x 1.5 x 0.05
        {1, 1.5, 0, Money::fromRaw(500), Money::fromCents(10), "0.10"}, // 0.075 is below the minimum
        {1, 1.5, 0.1, Money::fromRaw(500), Money(), "0.18"},            // 0.175 rounds half away
    };
    for (const Case& c : cases) {
        LateFeeRowValues v;
        v.QFSL = c.qfsl;
        v.SFDJ = c.sfdj;
        v.ZNJ = c.znj;
        v.SSSL = 2;
        v.WSF = 1.25;
        const LateFeeRowResult r = settleLateFeeRow(v, c.rate, c.min);
        EXPECT_EQ(r.znj.format00(), QString::fromLatin1(c.znjText)) << c.qfsl << " " << c.znj;
        EXPECT_EQ(r.ssje, Money::fromDouble(2 * c.sfdj, Rounding::HalfAwayFromZero) + r.znj + Money::fromCents(125));
    }
}

} // namespace
} // namespace ravik
