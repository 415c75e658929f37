// On PostgreSQL a statement with bound values is prepared once per connection and kept: it must
// answer as a fresh one would after its table changed under it, and the connection keeps a
// bounded number of them.
#include "core/db/db.h"
#include "tests/support/fixtures.h"

using namespace ravik;
using namespace ravik::test;

namespace {

class KeptStatementsTest : public DbTest {};

RAVIK_DB_TEST_SUITE(KeptStatementsTest);

TEST_P(KeptStatementsTest, AStatementRunAgainAnswersAsNewAfterItsTableChanged)
{
    Db& d = db();
    Db other(settings()); // another station changes the table
    d.exec(QStringLiteral("create table kept_probe (n integer, t varchar(10))"));
    d.exec(QStringLiteral("insert into kept_probe (n, t) values (1, 'a')"));
    const QString read = QStringLiteral("select t, n from kept_probe where n = :n");
    const auto first = [&](int n) {
        QSqlQuery q = d.query(read, {{":n", n}});
        return q.next() ? q.value(0).toString() + u'|' + q.value(1).toString() : QStringLiteral("none");
    };
    for (int i = 0; i < 8; ++i) // past the runs after which the server may plan it once for all
        EXPECT_EQ(first(1), "a|1");

    other.exec(QStringLiteral("alter table kept_probe add column z integer"));
    EXPECT_EQ(first(1), "a|1");

    // The same name, other column types: the answer changes shape.
    other.exec(QStringLiteral("drop table kept_probe"));
    other.exec(QStringLiteral("create table kept_probe (t varchar(20), n numeric(10,2))"));
    other.exec(QStringLiteral("insert into kept_probe (t, n) values ('b', 2)"));
    EXPECT_EQ(first(2), "b|2");

    // Inside a transaction a changed shape fails that statement only as any failed statement
    // does; the next transaction runs it.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(first(2), "b|2");
    other.exec(QStringLiteral("drop table kept_probe"));
    other.exec(QStringLiteral("create table kept_probe (t integer, n integer)"));
    other.exec(QStringLiteral("insert into kept_probe (t, n) values (7, 2)"));
    bool committed = false;
    try {
        Transaction tx(d);
        const QString got = first(2);
        d.exec(QStringLiteral("insert into kept_probe (t, n) values (:t, :n)"), {{":t", 8}, {":n", 3}});
        tx.commit();
        committed = true;
        EXPECT_EQ(got, "7|2");
    } catch (const DbError&) {
        // refused whole: nothing of the transaction was kept
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from kept_probe")).toInt(), committed ? 2 : 1);
    EXPECT_EQ(first(2), "7|2");
}

TEST_P(KeptStatementsTest, ManyDifferentStatementsAllAnswerAndTheConnectionKeepsABoundedNumber)
{
    Db& d = db();
    d.exec(QStringLiteral("create table kept_probe (n integer)"));
    d.exec(QStringLiteral("insert into kept_probe (n) values (5)"));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(d.scalar(QStringLiteral("select n + %1 + :k from kept_probe").arg(i), {{":k", round}}).toInt(),
                      5 + i + round);
    if (GetParam() == Backend::Postgres) {
        const int kept = d.scalar(QStringLiteral("select count(*) from pg_prepared_statements")).toInt();
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, 300);
    }
}

} // namespace
