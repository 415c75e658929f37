// Long work keeps its window painted during one long select and during its commit, and a select
// or a commit run that way hands over exactly what it hands over otherwise.
#include "core/db/db.h"
#include "core/ui/busy_work.h"
#include "tests/support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>

using namespace ravik;
using namespace ravik::test;

namespace {

// Counts the moments the event loop gets: each delivery posts the next one, which the event loop
// delivers at its next moment. Tries a statement on the busy connection at each moment.
class MomentCounter : public QObject {
public:
    explicit MomentCounter(Db& db)
        : db_(db)
    {
    }
    int moments = 0;
    int refused = 0;
    bool stopped = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (stopped)
            return true;
        ++moments;
        try {
            db_.scalar(QStringLiteral("select 1"));
        } catch (const DbError&) {
            ++refused;
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    Db& db_;
};

class PulsedSelectTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        BusyWork::setInterval(0);
    }
    void TearDown() override
    {
        BusyWork::setInterval(100);
        DbTest::TearDown();
    }
    bool postgres() const { return GetParam() == Backend::Postgres; }
};

RAVIK_DB_TEST_SUITE(PulsedSelectTest);

TEST_P(PulsedSelectTest, TheWindowGetsItsMomentsDuringOneLongSelectOrUpdate)
{
    db().exec(QStringLiteral("create table slow_probe (n integer)"));
    db().exec(QStringLiteral("insert into slow_probe (n) values (1)"));
    // About 0.4 s of work in one statement on each back end.
    const QString slowly = postgres() ? QStringLiteral("length(pg_sleep(0.4)::text)")
                                      : QStringLiteral("(select count(*) from (with recursive c(n) as (select 1 union all "
                                                       "select n + 1 from c where n < 2500000) select n from c) t)");
    const struct {
        QString sql;
        bool reads;
    } cases[] = {
        {QStringLiteral("select %1, :a as a").arg(slowly), true},
        {QStringLiteral("update slow_probe set n = :a + 0 * %1").arg(slowly), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        MomentCounter counter(db());
        QVariant a;
        qint64 took = 0;
        {
            const BusyWork busy;
            QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
            QElapsedTimer clock;
            clock.start();
            QSqlQuery q = db().query(c.sql, {{":a", 42}});
            took = clock.elapsed();
            if (c.reads) {
                ASSERT_TRUE(q.next());
                a = q.value(1);
            } else {
                EXPECT_EQ(q.numRowsAffected(), 1);
            }
            counter.stopped = true;
        }
        QCoreApplication::processEvents();
        if (!c.reads)
            a = db().scalar(QStringLiteral("select n from slow_probe"));
        EXPECT_EQ(a.toInt(), 42);
        ASSERT_GE(took, 300) << "the statement was meant to take a while";
        // One moment comes before the statement; the rest are the work's own.
        EXPECT_GE(counter.moments, 4) << took << " ms";
        // Inside the statement the connection takes no second one.
        EXPECT_GE(counter.refused, 3);
        EXPECT_EQ(db().scalar(QStringLiteral("select 7")).toInt(), 7);
    }
}

// The commit at the end of a month-end writes for seconds with no statement step to give a
// moment at: the window stood unpainted. A commit the database refuses keeps nothing and says the
// same as it does without the pulse.
TEST_P(PulsedSelectTest, ALongCommitGivesTheWindowItsMomentsAndARefusedOneKeepsNothing)
{
    db().exec(QStringLiteral("create table commit_probe (n integer)"));
    // At the commit: 0.4 s of work, and a refusal when it commits the row 2.
    bool refuse = false;
    sqlite3* connection = nullptr;
    if (postgres()) {
        db().exec(QStringLiteral("create function slow_commit() returns trigger language plpgsql as $$ begin "
                                 "perform pg_sleep(0.4); if new.n = 2 then raise exception 'commit refused'; end if; "
                                 "return null; end $$"));
        db().exec(QStringLiteral("create constraint trigger slow_commit after insert on commit_probe deferrable "
                                 "initially deferred for each row execute function slow_commit()"));
    } else {
        connection = *static_cast<sqlite3* const*>(db().handle().driver()->handle().constData());
        sqlite3_commit_hook(
            connection,
            [](void* refuse) {
                QThread::msleep(400);
                return *static_cast<bool*>(refuse) ? 1 : 0;
            },
            &refuse);
    }
    const struct {
        int n;
        bool busy;
    } cases[] = {{1, false}, {2, false}, {2, true}, {1, true}};
    QString refusals[2]; // without the pulse, with it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n == 2 ? "refused" : "kept");
        SCOPED_TRACE(c.busy ? "with the pulse" : "plain");
        refuse = c.n == 2;
        MomentCounter counter(db());
        QString refusal;
        qint64 took = 0;
        {
            std::optional<BusyWork> busy;
            if (c.busy)
                busy.emplace();
            Transaction tx(db());
            db().exec(QStringLiteral("insert into commit_probe (n) values (:n)"), {{":n", c.n}});
            QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
            QElapsedTimer clock;
            clock.start();
            try {
                tx.commit();
            } catch (const DbError& e) {
                refusal = e.message();
            }
            took = clock.elapsed();
            counter.stopped = true;
        }
        QCoreApplication::processEvents();
        refuse = false;
        EXPECT_GE(took, 350);
        EXPECT_EQ(counter.moments >= 4, c.busy) << counter.moments << " moments in " << took << " ms";
        EXPECT_EQ(counter.refused, counter.moments) << "a statement ran inside the commit";
        EXPECT_FALSE(db().inTransaction());
        EXPECT_EQ(sortedTexts(db(), QStringLiteral("select n from commit_probe")),
                  c.n == 2 ? QStringList{} : QStringList{QStringLiteral("1")});
        EXPECT_EQ(refusal.isEmpty(), c.n != 2) << refusal.toStdString();
        if (c.n == 2)
            refusals[c.busy] = refusal;
        db().exec(QStringLiteral("delete from commit_probe"));
    }
    EXPECT_EQ(refusals[0], refusals[1]);
    if (connection)
        sqlite3_commit_hook(connection, nullptr, nullptr);
}

// A call posted during long work is delivered at the moment the work gives before one of its
// statements or between two of them; run on the work's connection it would read the work's
// uncommitted rows and write into its transaction.
TEST_P(PulsedSelectTest, ACallPostedDuringTheWorkNeverRunsInsideItsTransaction)
{
    db().exec(QStringLiteral("create table moment_probe (n integer)"));
    const std::unique_ptr<Db> other = testDb_->open();
    const struct {
        const char* moment;
        std::function<void()> give;
    } cases[] = {
        {"before a statement", [this] { db().scalar(QStringLiteral("select 1")); }},
        {"between statements", [] { BusyWork::pulse(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        db().exec(QStringLiteral("delete from moment_probe"));
        QStringList outcomes;
        const auto attempt = [&](Db& on, const char* sql) {
            try {
                QSqlQuery q = on.query(QString::fromLatin1(sql));
                outcomes << (q.next() ? q.value(0).toString() : QStringLiteral("ran"));
            } catch (const DbError&) {
                outcomes << QStringLiteral("refused");
            }
        };
        Transaction tx(db());
        db().exec(QStringLiteral("insert into moment_probe (n) values (1)"));
        QObject context;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                attempt(db(), "select count(*) from moment_probe");
                attempt(db(), "insert into moment_probe (n) values (2)");
                attempt(*other, "select count(*) from moment_probe"); // another window's connection
            },
            Qt::QueuedConnection);
        {
            const BusyWork busy;
            c.give();
        }
        tx.commit();
        QCoreApplication::processEvents();
        EXPECT_EQ(outcomes, (QStringList{"refused", "refused", "0"}));
        EXPECT_EQ(sortedTexts(db(), QStringLiteral("select n from moment_probe")), QStringList{"1"});
    }
}

struct Read {
    QSqlRecord fields;
    QList<QVariantList> rows;
    int affected = 0;
    QString error;
    QVariant rerun; // the first value after running again
};

Read readAll(Db& db, const QString& sql, const Binds& binds)
{
    Read read;
    try {
        QSqlQuery q = db.query(sql, binds);
        read.affected = q.numRowsAffected();
        read.fields = q.record();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < read.fields.count(); ++i)
                row << q.value(i);
            read.rows << row;
        }
        // A forward-only reader starts over by running the query again.
        if (q.exec() || q.exec(q.lastQuery()))
            read.rerun = q.next() ? q.value(0) : QVariant();
    } catch (const DbError& e) {
        read.error = e.message();
    }
    return read;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0; // to the bit
    }
    if (a.typeId() == QMetaType::QDateTime && a.toDateTime().timeSpec() != b.toDateTime().timeSpec())
        return false;
    return a == b;
}

TEST_P(PulsedSelectTest, AStatementWaitedForWithThePulseRunsAsItDoesWithout)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite runs statements the same way with the pulse";
    db().exec(QStringLiteral("create table write_probe (n integer, t varchar(4))"));
    db().exec(QStringLiteral("insert into write_probe (n) values (1), (2), (3)"));
    const QDateTime day(QDate(2009, 3, 20), QTime(9, 0));
    const struct {
        const char* sql;
        Binds binds;
    } cases[] = {
        {"select 1::smallint a, 2::int b, 3::bigint c, -4::bigint d, 1.5::numeric(10,2) e, 0.1::float8 + 0.2 f,"
         " 0.1::float4 g, true h, 'x'::char(5) i, 'y'::varchar(8) j, 'z'::text k, date '2009-03-20' l,"
         " time '09:00:01' m, timestamp '2009-03-20 09:00:00.123' n, timestamptz '2009-03-20 09:00:00+08' o,"
         " '\\x00ff'::bytea p, 'NaN'::float8 q, '-Infinity'::float8 r, '收款'::varchar(4) s",
         {}},
        {"select null::smallint a, null::bigint b, null::numeric c, null::float8 d, null::bool e, null::text f,"
         " null::date g, null::time h, null::timestamp i, null::bytea j",
         {}},
        {"select :a::float8 * 3 as x, :i::int + :i::int as twice, :d as d, :d::timestamp as ts, :s as s, :n as n, :z as z,"
         " ':a' as quoted, :i + 1 as i",
         {{":a", 0.1},
          {":d", day},
          {":s", QStringLiteral("O'Neil \\ 收")},
          {":n", QVariant(QMetaType::fromType<QString>())},
          {":z", QString()},
          {":i", 41}}},
        {"select g % 7 as k, sum(g * 0.01::float8) as s, round(sum(g * 0.01::float8)::numeric, 2) as r, count(*) as c,"
         " sum(g::smallint) as t from generate_series(1, 20000) g where g > :from group by g % 7 order by 1",
         {{":from", 3}}},
        {"select 1 as one where false", {}},
        {"select 1 / 0", {}},
        {"select :a / 0", {{":a", 1}}},
        {"select :a + :a", {{":a", 1}}},
        {"select no_such_column from xjk1", {}},
        // Each runs twice, once plainly, once with the pulse, and again for the rerun: what each
        // changes leaves the next run the same rows.
        {"update write_probe set n = n, t = :t where n > :a", {{":a", 1}, {":t", QStringLiteral("收款")}}},
        {"update write_probe set t = null where n < 3", {}},
        {"delete from write_probe where n > 100", {}},
        {"insert into write_probe (n) select n from write_probe where n > :a returning n", {{":a", 100}}},
        {"insert into write_probe (n) values (:a / 0)", {{":a", 1}}},
        {"update write_probe set t = 'too long'", {}},
        {"delete from no_such_table", {}},
    };
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const Read plain = readAll(db(), sql, c.binds);
        Read pulsed;
        {
            const BusyWork busy;
            pulsed = readAll(db(), sql, c.binds);
        }
        SCOPED_TRACE(c.sql);
        // The texts name the prepared statement (and point under the statement), which differs from run to run.
        static const QRegularExpression statementName(QStringLiteral("(qpsqlpstmt|ravik_pulsed)_[0-9a-f]+|\\n *\\^"));
        EXPECT_EQ(QString(pulsed.error).replace(statementName, QStringLiteral("S")),
                  QString(plain.error).replace(statementName, QStringLiteral("S")));
        EXPECT_EQ(pulsed.affected, plain.affected);
        ASSERT_EQ(pulsed.fields.count(), plain.fields.count());
        for (int i = 0; i < plain.fields.count(); ++i) {
            const QSqlField p = plain.fields.field(i), w = pulsed.fields.field(i);
            EXPECT_EQ(w, p) << p.name().toStdString();
            EXPECT_EQ(w.typeID(), p.typeID()) << p.name().toStdString();
        }
        EXPECT_TRUE(sameValue(pulsed.rerun, plain.rerun));
        ASSERT_EQ(pulsed.rows.size(), plain.rows.size());
        for (qsizetype r = 0; r < plain.rows.size(); ++r)
            for (qsizetype i = 0; i < plain.rows[r].size(); ++i)
                EXPECT_TRUE(sameValue(pulsed.rows[r][i], plain.rows[r][i]))
                    << "row " << r << " column " << i << ": " << pulsed.rows[r][i].toString().toStdString() << " vs "
                    << plain.rows[r][i].toString().toStdString();
    }
}

// Guards against rows lost, or a statement refused, when another statement runs on the connection
// while a long answer under the pulse is still being read row by row.
TEST_P(PulsedSelectTest, ALongAnswerComesAsItIsReadAndSurvivesAStatementInBetween)
{
    const QString numbers = postgres() ? QStringLiteral("select g from generate_series(1, :n) g")
                                       : QStringLiteral("with recursive c(g) as (select 1 union all select g + 1 from c where g < :n) select g from c");
    const BusyWork busy;
    QSqlQuery q = db().query(numbers, {{":n", 50000}});
    qint64 sum = 0;
    int rows = 0;
    while (q.next()) {
        ++rows;
        sum += q.value(0).toLongLong();
        if (rows == 1000) {
            // The rest of the answer is read in before the connection takes another statement.
            EXPECT_EQ(db().scalar(QStringLiteral("select :x + 1"), {{":x", 6}}).toInt(), 7);
            QSqlQuery nested = db().query(numbers, {{":n", 3}});
            int inner = 0;
            while (nested.next())
                inner += nested.value(0).toInt();
            EXPECT_EQ(inner, 6);
        }
    }
    EXPECT_EQ(rows, 50000);
    EXPECT_EQ(sum, qint64(50000) * 50001 / 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select 7")).toInt(), 7);
}

} // namespace
