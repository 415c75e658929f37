#include "tests/support/fixtures.h"

#include "core/db/schema.h"
#include "core/platform/program_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <thread>
#include <unistd.h>

namespace ravik::test {

ScopedClock::ScopedClock(const QDateTime& at)
{
    auto c = std::make_unique<FixedClock>(at);
    // Clock takes ownership on the next line; clock_ only points at the installed object and must
    // not be deleted here.
    clock_ = c.get();
    Clock::install(std::move(c));
}

ScopedClock::~ScopedClock() { Clock::install(nullptr); }

ScopedProgramFolder::ScopedProgramFolder() { setProgramFolder(dir_.path()); }
ScopedProgramFolder::~ScopedProgramFolder() { setProgramFolder(QString()); }
QString ScopedProgramFolder::path() const { return dir_.path() + '/'; }

std::vector<Backend> testBackends()
{
    std::vector<Backend> b{Backend::Sqlite};
    if (!qEnvironmentVariableIsEmpty("RAVIK_TEST_PG"))
        b.push_back(Backend::Postgres);
    return b;
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Postgres ? "Postgres" : "Sqlite";
}

// Each slot tells how one thread fared: an empty string for success, otherwise the error's text. A
// thread writes only its own slot, and both are joined before the result is read, so no lock is
// needed.
std::array<std::optional<QString>, 2> raceTwoConnections(const ConnectionSettings& settings,
                                                         const std::function<void(Db&)>& op)
{
    std::array<std::optional<QString>, 2> outcome;
    std::latch ready(2);
    auto run = [&](int i) {
        std::unique_ptr<Db> own;
        try {
            own = std::make_unique<Db>(settings);
        } catch (const UserError& e) {
            outcome[i] = QStringLiteral("connection: ") + e.message();
        }
        // Both connections are open by now, so the operations start together. A thread that failed
        // to connect must arrive too, or the other would wait here forever.
        ready.arrive_and_wait();
        if (!own)
            return;
        try {
            op(*own);
            outcome[i] = QString();
        } catch (const UserError& e) {
            // An error without text becomes "?", since an empty string would read as success.
            outcome[i] = e.message().isEmpty() ? QStringLiteral("?") : e.message();
        }
    };
    std::thread first(run, 0), second(run, 1);
    first.join();
    second.join();
    return outcome;
}

struct HeldByAnotherStation::State {
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread thread;
};

// Returns only once `hold` has run inside the open transaction, so the test meets the lock from
// its first statement. The thread outlives this call and therefore copies the settings and the
// function.
HeldByAnotherStation::HeldByAnotherStation(const ConnectionSettings& settings, const std::function<void(Db&)>& hold, int holdMs)
    : state_(std::make_unique<State>())
{
    State* state = state_.get();
    state->thread = std::thread([state, settings, hold, holdMs] {
        try {
            Db other(settings);
            Transaction tx(other);
            hold(other);
            state->held = true;
            // The time limit lets go even when the test's own thread is blocked on the lock and
            // cannot reach the destructor.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
            while (!state->done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } catch (const UserError& e) {
            ADD_FAILURE() << "the other station could not hold its lock: " << e.message().toStdString();
            // Set on failure as well, or the constructor would wait forever.
            state->held = true;
        }
    });
    while (!state->held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

HeldByAnotherStation::~HeldByAnotherStation()
{
    state_->done = true;
    state_->thread.join();
}

// Takes the first column only. Sorting here lets a test compare rows whatever order the query
// gives them.
QStringList sortedTexts(Db& db, const QString& sql, const Binds& binds)
{
    QStringList out;
    QSqlQuery q = db.query(sql, binds);
    while (q.next())
        out << q.value(0).toString().trimmed();
    out.sort();
    return out;
}

// Table and event also become part of the unquoted trigger name, so each must be a single plain
// word. The serial number lets one table and event be refused under several conditions: the first
// two calls end in _1 and _2.
void refuseWrites(Db& db, const QString& table, const QString& event, const QString& condition)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("refuse_%1_%2_%3").arg(table, event).arg(++serial);
    if (db.backend() == Backend::Sqlite) {
        db.exec(QStringLiteral("create trigger %1 before %2 on %3 when (%4) "
                               "begin select raise(abort, 'refused'); end")
                    .arg(name, event, table, condition));
    } else {
        // A Postgres trigger needs a function to call; "or replace" lets repeated calls in one
        // database share it.
        db.exec(QStringLiteral("create or replace function ravik_refuse() returns trigger as $$ "
                               "begin raise exception 'refused'; end $$ language plpgsql"));
        db.exec(QStringLiteral("create trigger %1 before %2 on %3 for each row when (%4) "
                               "execute function ravik_refuse()")
                    .arg(name, event, table, condition));
    }
}

ConnectionSettings TestDatabase::postgresServer()
{
    return ConnectionSettings::postgresFromKeywords(qEnvironmentVariable("RAVIK_TEST_PG"));
}

namespace {

QMutex templateMutex;

struct SqliteTemplate {
    QTemporaryDir dir;
    QString file;
};

// The object is never deleted, so its folder goes only through the exit handler.
SqliteTemplate& sqliteTemplate()
{
    static SqliteTemplate* t = [] {
        auto* tpl = new SqliteTemplate;
        tpl->file = tpl->dir.path() + QStringLiteral("/template.db");
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.sqliteFile = tpl->file;
        { Db db(s); } // created with schema and seed rows, then closed (WAL checkpointed)
        // Kept alive to the end of the run (tests may still copy it), then removed with its folder.
        std::atexit([] { sqliteTemplate().dir.remove(); });
        return tpl;
    }();
    return *t;
}

struct PostgresTemplate {
    QString name;
    ~PostgresTemplate()
    {
        // An exception leaving a destructor would end the process, so a failed drop is passed
        // over.
        try {
            Db admin(TestDatabase::postgresServer());
            admin.exec(QStringLiteral("drop database if exists %1").arg(name));
        } catch (...) {
        }
    }
};

const QString& postgresTemplate()
{
    static PostgresTemplate tpl = [] {
        PostgresTemplate t;
        // The process id keeps test programs running side by side on one server apart.
        t.name = QStringLiteral("ravik_tpl_%1").arg(::getpid());
        Db admin(TestDatabase::postgresServer());
        admin.exec(QStringLiteral("drop database if exists %1").arg(t.name));
        // Postgres accepts an encoding and locale other than the server's default only when
        // copying template0.
        admin.exec(QStringLiteral("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                       .arg(t.name));
        ConnectionSettings s = TestDatabase::postgresServer();
        s.database = t.name;
        { Db db(s); createSchema(db); }
        return t;
    }();
    return tpl.name;
}

// The plain counter relies on the caller holding templateMutex.
int nextDatabaseNumber()
{
    static int n = 0;
    return ++n;
}

} // namespace

TestDatabase::TestDatabase(Backend backend)
{
    QMutexLocker lock(&templateMutex);
    if (backend == Backend::Sqlite) {
        const QString from = sqliteTemplate().file;
        dir_ = std::make_unique<QTemporaryDir>();
        settings_.backend = Backend::Sqlite;
        settings_.sqliteFile = dir_->path() + QStringLiteral("/GSData.db");
        settings_.createSqliteWhenMissing = false;
        if (!QFile::copy(from, settings_.sqliteFile))
            throw DbError(QStringLiteral("cannot copy the template database"));
        QFile::setPermissions(settings_.sqliteFile, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        const QString tpl = postgresTemplate();
        const QString name = QStringLiteral("ravik_t_%1_%2").arg(::getpid()).arg(nextDatabaseNumber());
        Db admin(postgresServer());
        // A database left by an earlier run with the same process id would make the create fail.
        admin.exec(QStringLiteral("drop database if exists %1").arg(name));
        admin.exec(QStringLiteral("create database %1 TEMPLATE %2").arg(name, tpl));
        settings_ = postgresServer();
        settings_.database = name;
        dropName_ = name;
    }
}

TestDatabase::~TestDatabase()
{
    // Empty for SQLite, where the temporary folder takes the file with it.
    if (dropName_.isEmpty())
        return;
    try {
        Db admin(postgresServer());
        admin.exec(QStringLiteral("drop database if exists %1").arg(dropName_));
    } catch (...) {
    }
}

void DbTest::SetUp()
{
    testDb_ = std::make_unique<TestDatabase>(GetParam());
    db_ = testDb_->open();
}

void DbTest::TearDown()
{
    // The connection goes first: Postgres refuses to drop a database that is still in use.
    db_.reset();
    testDb_.reset();
}

} // namespace ravik::test
