#include "core/db/db.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

using namespace ravik;

class DbLayerTest : public test::DbTest {};

// A failed business operation must leave nothing behind.
TEST_P(DbLayerTest, TransactionRollsBackUnlessCommitted)
{
    db().exec("create table t_probe (a integer)");
    {
        Transaction t(db());
        db().exec("insert into t_probe (a) values (:a)", {{":a", 1}});
    }
    EXPECT_EQ(db().scalar("select count(*) from t_probe").toInt(), 0);
    {
        Transaction t(db());
        db().exec("insert into t_probe (a) values (:a)", {{":a", 2}});
        t.commit();
    }
    EXPECT_EQ(db().scalar("select count(*) from t_probe").toInt(), 1);
}

// Dates are bound through one helper and read back the same on both back ends.
TEST_P(DbLayerTest, DateValuesRoundTrip)
{
    db().exec("create table t_dates (d timestamp)");
    const QDateTime at(QDate(2015, 3, 1), QTime(8, 30, 5));
    db().exec("insert into t_dates (d) values (:d)", {{":d", db().dateTimeValue(at)}});
    EXPECT_EQ(Db::toDateTime(db().scalar("select d from t_dates")), at);
    EXPECT_EQ(db().scalar("select count(*) from t_dates where d >= :a and d < :b",
                          {{":a", db().dateValue(QDate(2015, 3, 1))}, {":b", db().dateValue(QDate(2015, 3, 2))}})
                  .toInt(),
              1);
}

TEST_P(DbLayerTest, DriverMessageReachesTheCallerAfterOurSentence)
{
    try {
        db().exec("select * from no_such_table");
        FAIL() << "a query on a missing table succeeded";
    } catch (const DbError& e) {
        // The clerk reads Chinese first; the driver's own words follow for whoever mends it.
        EXPECT_TRUE(e.message().startsWith(systemErrorText(QString()))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("no_such_table")) << e.message().toStdString();
    }
}

RAVIK_DB_TEST_SUITE(DbLayerTest);

// Guards against a long run of short transactions that keeps another station's write out until
// it ends: on SQLite, whose one write lock has no queue, the run leaves it free between two of
// its transactions and a writer waiting meanwhile gets in long before the run would end.
TEST_P(DbLayerTest, AWriterWaitingForALongRunGetsInBetweenItsTransactions)
{
    db().exec("create table t_turns (who varchar(1))");
    std::atomic<bool> started{false}, otherDone{false};
    bool ranToItsEnd = false;
    std::thread run([&] {
        Db own(settings());
        QElapsedTimer t;
        t.start();
        for (int n = 0; !otherDone; ++n) {
            if (t.elapsed() > 4000) {
                ranToItsEnd = true;
                break;
            }
            own.giveWritersTheirTurn();
            Transaction tx(own);
            own.exec("insert into t_turns (who) values ('A')");
            QThread::msleep(2);
            tx.commit();
            if (n == 40)
                started = true;
        }
        started = true;
    });
    while (!started)
        QThread::msleep(1);
    QElapsedTimer waited;
    waited.start();
    {
        Transaction tx(db());
        db().exec("insert into t_turns (who) values ('B')");
        tx.commit();
    }
    const qint64 ms = waited.elapsed();
    otherDone = true;
    run.join();
    EXPECT_FALSE(ranToItsEnd);
    EXPECT_LT(ms, 400); // a stretch of the run is 50 ms
    EXPECT_EQ(db().scalar("select count(*) from t_turns where who='B'").toInt(), 1);
}

TEST(MonthTable, AppendsTheUnpaddedMonth)
{
    EXPECT_EQ(monthTable("xjk", 3), "xjk3");
    EXPECT_EQ(monthTable("dak", 12), "dak12");
}
