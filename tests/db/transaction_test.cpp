// A transaction either keeps everything or reports why it kept nothing, and a connection the
// server ended is taken up again without running half an operation twice.
#include "core/db/db.h"
#include "core/ui/busy_work.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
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

} // namespace
