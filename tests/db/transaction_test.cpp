// A transaction either keeps everything or reports why it kept nothing, and a connection the
// server ended is taken up again without running half an operation twice.
#include "core/db/db.h"
#include "core/ui/busy_work.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
#include <QSqlRecord>
#include <QThread>

using namespace ravik;
using namespace ravik::test;

namespace {

class TransactionTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        db().exec(QStringLiteral("create table probe (n integer)"));
    }
    bool postgres() const { return GetParam() == Backend::Postgres; }
    QStringList probe() { return sortedTexts(*testDb_->open(), QStringLiteral("select n from probe")); }
};

RAVIK_DB_TEST_SUITE(TransactionTest);

// A caller that catches a failed statement and commits: PostgreSQL answers such a COMMIT by
// rolling everything back without an error, and SQLite keeps the statements before the failure;
// either way the operation would be reported as done.
TEST_P(TransactionTest, ACommitAfterAFailedStatementIsRefusedWithTheReason)
{
    refuseWrites(db(), QStringLiteral("probe"), QStringLiteral("insert"), QStringLiteral("new.n = 2"));
    const struct {
        const char* failing;
        bool busy; // the select waited for with the pulse on PostgreSQL
        bool direct; // run on the driver's handle, past Db
    } cases[] = {
        {"insert into probe (n) values (2)", false, false},
        {"select no_such_column from probe", false, false},
        {"select no_such_column from probe", true, false},
        {"insert into probe (n) values (2)", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        SCOPED_TRACE(c.busy ? "with the pulse" : c.direct ? "on the handle" : "plain");
        if (c.direct && !postgres())
            continue; // SQLite keeps no failed state a statement past Db could leave
        std::optional<BusyWork> busy;
        if (c.busy)
            busy.emplace();
        QString reason;
        QString refusal;
        {
            Transaction tx(db());
            db().exec(QStringLiteral("insert into probe (n) values (1)"));
            if (c.direct) {
                QSqlQuery q(db().handle());
                EXPECT_FALSE(q.exec(QString::fromLatin1(c.failing)));
                reason = QStringLiteral("refused");
            } else {
                try {
                    db().exec(QString::fromLatin1(c.failing));
                    ADD_FAILURE() << "the statement went through";
                } catch (const DbError& e) {
                    reason = e.message();
                }
            }
            try {
                tx.commit();
            } catch (const DbError& e) {
                refusal = e.message();
            }
        }
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("事务中有语句失败，所做的修改均未保存："))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(reason)) << refusal.toStdString() << " / " << reason.toStdString();
        EXPECT_EQ(probe(), QStringList{});
        // The connection goes on as before.
        Transaction tx(db());
        db().exec(QStringLiteral("insert into probe (n) values (3)"));
        tx.commit();
        EXPECT_EQ(probe(), QStringList{"3"});
        db().exec(QStringLiteral("delete from probe"));
    }
}

// A window's connection that the server ended (a restart, an administrator) failed every later
// statement until the window was closed.
TEST_P(TransactionTest, AConnectionTheServerEndedIsTakenUpByTheNextAction)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite has no server to end a connection";
    const QString lost = QStringLiteral("与数据库服务器的连接已断开，本次操作没有完成，所做的修改均未保存。请再操作一次，"
                                        "程序会重新连接服务器；如果仍然不行，请检查网络和数据库服务器是否正常。");
    const QString unreachable = QStringLiteral("与数据库服务器的连接已断开，重新连接没有成功。请检查网络和数据库服务器是否正常，"
                                               "然后再操作一次。服务器的回答：");
    Db admin(TestDatabase::postgresServer());
    const auto endConnection = [&] {
        const qint64 pid = db().scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        admin.exec(QStringLiteral("select pg_terminate_backend(:p)"), {{":p", pid}});
        QElapsedTimer waited;
        waited.start();
        while (admin.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = :p"), {{":p", pid}}).toInt() > 0
               && waited.elapsed() < 5000)
            QThread::msleep(10);
    };
    const auto outcome = [&](const std::function<void()>& action) -> QString {
        try {
            action();
            return QStringLiteral("done");
        } catch (const DbError& e) {
            return e.message();
        }
    };

    // Outside a transaction a read is taken up on a new connection, with or without bound values
    // (those run on statements the connection keeps prepared: a new connection prepares them anew).
    for (int round = 0; round < 2; ++round) {
        endConnection();
        EXPECT_EQ(outcome([&] { EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from probe")).toInt(), 0); }), "done");
        endConnection();
        EXPECT_EQ(outcome([&] {
                      EXPECT_EQ(db().scalar(QStringLiteral("select count(*) + :k from probe"), {{":k", 7}}).toInt(), 7);
                  }),
                  "done");
    }

    // Inside a transaction nothing is kept and nothing is run again: the clerk is told.
    const struct {
        const char* when;
        bool inTransaction;
    } cases[] = {{"before the transaction", false}, {"inside the transaction", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        if (!c.inTransaction)
            endConnection();
        EXPECT_EQ(outcome([&] {
                      Transaction tx(db());
                      db().exec(QStringLiteral("insert into probe (n) values (1)"));
                      if (c.inTransaction)
                          endConnection();
                      db().exec(QStringLiteral("insert into probe (n) values (:n)"), {{":n", 2}});
                      tx.commit();
                  }),
                  c.inTransaction ? lost : QStringLiteral("done"));
        EXPECT_EQ(probe(), c.inTransaction ? QStringList{} : QStringList({"1", "2"}));
        db().exec(QStringLiteral("delete from probe"));
    }

    // A write outside a transaction may have run before the connection broke: never run again.
    endConnection();
    EXPECT_EQ(outcome([&] { db().exec(QStringLiteral("insert into probe (n) values (4)")); }), lost);
    EXPECT_EQ(probe(), QStringList{});
    endConnection();
    EXPECT_EQ(outcome([&] { db().exec(QStringLiteral("insert into probe (n) values (:n)"), {{":n", 4}}); }), lost);
    EXPECT_EQ(probe(), QStringList{});
    EXPECT_EQ(outcome([&] { db().exec(QStringLiteral("insert into probe (n) values (:n)"), {{":n", 5}}); }), "done");
    EXPECT_EQ(probe(), QStringList{"5"});

    // A server that takes no connection now: said plainly, and the next action tries again.
    const QString database = settings().database;
    endConnection();
    admin.exec(QStringLiteral("alter database %1 allow_connections false").arg(database));
    const QString refused = outcome([&] { db().scalar(QStringLiteral("select 1")); });
    admin.exec(QStringLiteral("alter database %1 allow_connections true").arg(database));
    EXPECT_TRUE(refused.startsWith(unreachable)) << refused.toStdString();
    EXPECT_TRUE(refused.contains(database)) << refused.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select 6")).toInt(), 6);
}

// A connection lost while COMMIT was under way was reported "not saved" although the server had
// committed: a clerk believing it handed the money back.
TEST_P(TransactionTest, ACommitWhoseAnswerWasLostIsFoundOutNeverGuessed)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite runs inside the program: its commit has no answer to lose";
    const QString notSaved = QStringLiteral("与数据库服务器的连接在保存时断开。重新连接后查明：本次操作没有保存，"
                                            "所做的修改均未保存。请再操作一次。");
    const QString unknown = QStringLiteral("与数据库服务器的连接在保存时断开，无法查明本次操作是否已经保存。请先不要重做："
                                           "等网络和数据库服务器恢复后，查看本次操作是否已经保存，再决定是否重做。");
    // The server refuses n = 9 only at COMMIT, as a deferred check does.
    db().exec(QStringLiteral("create function refuse_nine() returns trigger language plpgsql as "
                             "$$ begin if new.n = 9 then raise exception 'refused'; end if; return new; end $$"));
    db().exec(QStringLiteral("create constraint trigger refuse_nine after insert on probe deferrable initially deferred "
                             "for each row execute function refuse_nine()"));
    const auto outcome = [&](int n) -> QString {
        Db::loseAnswerToNextCommit();
        try {
            Transaction tx(db());
            db().exec(QStringLiteral("insert into probe (n) values (:n)"), {{":n", n}});
            tx.commit();
            return QStringLiteral("done");
        } catch (const CommitOutcomeUnknown& e) {
            return QStringLiteral("unknown: ") + e.message();
        } catch (const DbError& e) {
            return e.message();
        }
    };
    const struct {
        int n;
        QString said;
        QStringList kept;
    } cases[] = {
        {1, QStringLiteral("done"), {"1"}}, // committed: as any commit
        {9, notSaved, {}},                  // rolled back by the server at COMMIT
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(outcome(c.n), c.said);
        EXPECT_EQ(probe(), c.kept);
        // The connection goes on.
        EXPECT_EQ(db().exec(QStringLiteral("delete from probe")), c.kept.size());
    }

    // The server cannot be asked afterwards: the outcome is unknown and said so, never "not saved".
    const test::ScopedLockWaitLimit limit(1500);
    Db admin(TestDatabase::postgresServer());
    const QString database = settings().database;
    Db::loseAnswerToNextCommit();
    QString said;
    try {
        Transaction tx(db());
        db().exec(QStringLiteral("insert into probe (n) values (2)"));
        admin.exec(QStringLiteral("alter database %1 allow_connections false").arg(database));
        tx.commit();
        said = QStringLiteral("done");
    } catch (const CommitOutcomeUnknown& e) {
        said = e.message();
    } catch (const DbError& e) {
        said = QStringLiteral("not this: ") + e.message();
    }
    admin.exec(QStringLiteral("alter database %1 allow_connections true").arg(database));
    EXPECT_EQ(said, unknown);
    EXPECT_EQ(probe(), QStringList{"2"});
}


// A write that another station's lock kept waiting waited without end on PostgreSQL (an
// autocommit write, a table lock as the start-up's schema upgrade takes): the window froze.
TEST_P(TransactionTest, AWriteWaitsForAnotherStationsLockOnlyTheSetTime)
{
    db().exec(QStringLiteral("insert into probe (n) values (1)"));
    const test::ScopedLockWaitLimit limit(300);
    const QString gaveUp = QStringLiteral("另一台工作站正在保存数据，等候1秒仍未完成，本次操作没有完成，所做的修改均未保存。"
                                          "请稍后再操作一次。");
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"an autocommit write", [&] { db().exec(QStringLiteral("update probe set n = 7")); }},
        {"a write with bound values", [&] { db().exec(QStringLiteral("update probe set n = :n"), {{":n", 7}}); }},
        {"a table lock",
         [&] {
             Transaction tx(db());
             db().lockTable(QStringLiteral("probe"));
             tx.commit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HeldByAnotherStation held(settings(), [](Db& other) { other.exec(QStringLiteral("update probe set n = 2")); });
        QElapsedTimer waited;
        waited.start();
        QString said = QStringLiteral("done");
        try {
            c.write();
        } catch (const LockWaitError& e) {
            said = e.message();
        } catch (const DbError& e) {
            said = QStringLiteral("not this: ") + e.message();
        }
        EXPECT_EQ(said, gaveUp);
        EXPECT_GE(waited.elapsed(), 250);
        EXPECT_LT(waited.elapsed(), 2000);
    }
    EXPECT_EQ(probe(), QStringList{"1"});
}

// A month-end killed midway left its mark: every later wait for an ordinary lock said a
// month-end was running, and gave up with the month-end's message.
TEST_P(TransactionTest, AMonthEndsMarkEndsWithTheRunThatSetIt)
{
    const test::ScopedLockWaitLimit limit(300);
    const QString monthEnd = QStringLiteral("另一台工作站的月末结转1秒内没有结束，本次操作没有完成，所做的修改均未保存。"
                                            "请等月末结转完成后再操作一次。");
    const QString other = QStringLiteral("另一台工作站正在保存数据，等候1秒仍未完成，本次操作没有完成，所做的修改均未保存。"
                                         "请稍后再操作一次。");
    const auto waitSays = [&] {
        test::HeldByAnotherStation held(settings(), [](Db& o) { o.lockTable(QStringLiteral("probe")); });
        try {
            Transaction tx(db());
            db().lockRowWrites(QStringLiteral("probe"));
            return QStringLiteral("done");
        } catch (const LockWaitError& e) {
            return e.message();
        }
    };
    const auto gone = [&](Db& station) {
        // PostgreSQL ends the session a moment after its connection closes.
        if (!postgres())
            return;
        Db admin(TestDatabase::postgresServer());
        const qint64 pid = station.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        admin.exec(QStringLiteral("select pg_terminate_backend(:p)"), {{":p", pid}});
        QElapsedTimer waited;
        waited.start();
        while (admin.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = :p"), {{":p", pid}}).toInt() > 0
               && waited.elapsed() < 5000)
            QThread::msleep(10);
    };

    auto running = std::make_unique<Db>(settings());
    running->markMonthEnd(true);
    EXPECT_EQ(waitSays(), monthEnd) << "while the run holds its mark";
    running->markMonthEnd(false);
    EXPECT_EQ(waitSays(), other) << "after the run ended";

    // Killed midway: its connection ends without a word.
    running->markMonthEnd(true);
    gone(*running);
    running.reset();
    EXPECT_EQ(waitSays(), other) << "after the run was killed";
}

// SQLite: a station whose table gained a column from another program died (SIGSEGV in the
// driver) at its next "select *" of that table.
TEST_P(TransactionTest, AColumnAddedByAnotherProgramIsReadWithoutHarm)
{
    db().exec(QStringLiteral("delete from sf"));
    for (int i = 0; i < 20; ++i)
        db().exec(QStringLiteral("insert into sf (SBBH, BMDM) values (:m, '1')"), {{":m", QString::number(100000 + i)}});
    const auto read = [&](const QString& sql, const Binds& binds) {
        QSqlQuery q = db().query(sql, binds);
        int rows = 0, columns = 0;
        while (q.next()) {
            ++rows;
            columns = q.record().count();
            for (int c = 0; c < columns; ++c)
                q.value(c);
        }
        return QStringLiteral("%1x%2").arg(rows).arg(columns);
    };
    const int before = db().query(QStringLiteral("select * from sf where 1 = 0")).record().count();
    Db otherProgram(settings());
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        otherProgram.exec(QStringLiteral("alter table sf add column extra%1 varchar(60) default '%2'").arg(k).arg(QString(50, u'z')));
        const QString expected = QStringLiteral("20x%1").arg(before + k);
        switch (k % 3) {
        case 0:
            EXPECT_EQ(read(QStringLiteral("select * from sf order by rid"), {}), expected);
            break;
        case 1:
            EXPECT_EQ(read(QStringLiteral("select * from sf where rid > :r order by rid"), {{":r", 0}}), expected);
            break;
        default: {
            Transaction tx(db());
            EXPECT_EQ(read(QStringLiteral("select * from sf where BMDM = :d order by rid"), {{":d", "1"}}), expected);
            tx.commit();
        }
        }
    }
}

} // namespace
