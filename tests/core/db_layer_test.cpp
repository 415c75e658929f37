#include "core/db/db.h"
#include "tests/support/fixtures.h"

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

TEST(MonthTable, AppendsTheUnpaddedMonth)
{
    EXPECT_EQ(monthTable("xjk", 3), "xjk3");
    EXPECT_EQ(monthTable("dak", 12), "dak12");
}
