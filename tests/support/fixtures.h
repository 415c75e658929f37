#pragma once
// Common seams for tests: a fixed clock, a temporary program folder, and a fresh database
// with schema and seed rows on every back end at hand (SQLite always, PostgreSQL when
// RAVIK_TEST_PG names a server: "host=/socket/folder port=5432 user=postgres").
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "tests/support/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravik::test {

// Fixes Clock::instance() for the lifetime of the object.
class ScopedClock {
public:
    explicit ScopedClock(const QDateTime& at);
    ~ScopedClock();
    FixedClock& clock() { return *clock_; }

private:
    FixedClock* clock_;
};

// A fresh empty program folder for the lifetime of the object (setProgramFolder points at it).
class ScopedProgramFolder {
public:
    ScopedProgramFolder();
    ~ScopedProgramFolder();
    QString path() const; // with a trailing "/"
    QString file(const QString& relative) const { return path() + relative; }

private:
    QTemporaryDir dir_;
};

// Sets how long an operation waits for another station's lock for the lifetime of the object: a
// test whose operation is made to wait fails at once rather than stalling.
class ScopedLockWaitLimit {
public:
    explicit ScopedLockWaitLimit(int milliseconds) : previous_(Db::lockWaitLimit()) { Db::setLockWaitLimit(milliseconds); }
    ~ScopedLockWaitLimit() { Db::setLockWaitLimit(previous_); }
    ScopedLockWaitLimit(const ScopedLockWaitLimit&) = delete;
    ScopedLockWaitLimit& operator=(const ScopedLockWaitLimit&) = delete;

private:
    int previous_;
};

// The back ends the tests run on.
std::vector<Backend> testBackends();
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// A database made for one test from a template built once per test program.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    const ConnectionSettings& settings() const { return settings_; }
    std::unique_ptr<Db> open() const { return std::make_unique<Db>(settings_); }

    // The PostgreSQL server the tests use (host, port, user), for tests that make databases.
    static ConnectionSettings postgresServer();

private:
    ConnectionSettings settings_;
    QString dropName_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// Two workstations at once: runs `op` on two connections of their own, started together, and
// returns each run's outcome (an empty text when it went through, else its error message).
std::array<std::optional<QString>, 2> raceTwoConnections(const ConnectionSettings& settings,
                                                         const std::function<void(Db&)>& op);

// Another station holding a lock: on a connection and thread of its own, runs `hold` in a
// transaction and keeps that transaction open until this object goes (or `holdMs` passed), then
// rolls it back. The constructor returns once `hold` has run.
class HeldByAnotherStation {
public:
    HeldByAnotherStation(const ConnectionSettings& settings, const std::function<void(Db&)>& hold, int holdMs = 3000);
    ~HeldByAnotherStation();
    HeldByAnotherStation(const HeldByAnotherStation&) = delete;
    HeldByAnotherStation& operator=(const HeldByAnotherStation&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Makes the database refuse `event` ("insert", "update" or "delete") on `table` for the rows where
// `condition` holds (SQL over old./new. columns), with the error "refused", as a failing disk or
// server would. Used to show that an operation leaves every table as it was when a later statement
// of it fails.
void refuseWrites(Db& db, const QString& table, const QString& event, const QString& condition = QStringLiteral("1=1"));

// The first column of every row the statement gives, trimmed and sorted.
QStringList sortedTexts(Db& db, const QString& sql, const Binds& binds = {});

// Base of database tests: TEST_P(MyTest, ...) runs once per back end.
class DbTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    Db& db() { return *db_; }
    const ConnectionSettings& settings() const { return testDb_->settings(); }

    std::unique_ptr<TestDatabase> testDb_;
    std::unique_ptr<Db> db_;
};

} // namespace ravik::test

// Instantiates a DbTest-derived suite on every back end at hand.
#define RAVIK_DB_TEST_SUITE(Suite) \
    INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::ValuesIn(::ravik::test::testBackends()), ::ravik::test::backendName)
