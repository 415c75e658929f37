#pragma once
// One database connection (each window opens its own). Statements run unchanged on SQLite and
// PostgreSQL with named placeholders ":a"; the few differences live in the dialect.
#include "core/db/connection_settings.h"
#include "core/util/user_error.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace ravik {

class Dialect;

// A database error; its text is the driver's message.
class DbError : public UserError {
public:
    using UserError::UserError;
};

// Another station held a lock longer than the set wait: nothing of the operation was saved.
class LockWaitError : public DbError {
public:
    using DbError::DbError;
};

// The connection broke after COMMIT was sent, and the server could not be asked afterwards how
// the transaction ended: the operation may have been saved or not. Never reported as "not saved".
class CommitOutcomeUnknown : public DbError {
public:
    using DbError::DbError;
};

using Binds = QVariantMap; // {":a", value}

class Db {
public:
    explicit Db(const ConnectionSettings& settings); // throws DbError when the database cannot be reached
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    Backend backend() const { return settings_.backend; }
    const Dialect& dialect() const { return *dialect_; }
    QSqlDatabase handle() const;
    QString connectionName() const { return name_; }

    // Prepares, binds and runs; throws DbError with the driver's message.
    QSqlQuery query(const QString& sql, const Binds& binds = {});
    int exec(const QString& sql, const Binds& binds = {}); // rows affected
    QVariant scalar(const QString& sql, const Binds& binds = {}); // first column of the first row, or invalid
    void execScript(const QStringList& statements);

    // On SQLite the write lock is taken here, and another station's write (a month-end) waited
    // for as lockRowWrites says.
    void begin();
    // Refuses (throws, after rolling back) when a statement of the transaction failed: PostgreSQL
    // would answer COMMIT by rolling back without an error, SQLite would keep half the work.
    // On PostgreSQL a connection that breaks while COMMIT is under way leaves the outcome unknown:
    // the server is asked again on a new connection how the transaction ended. Committed, this
    // returns as any commit does (the caller prints); rolled back, it throws DbError saying nothing
    // was saved; when the server cannot tell (or cannot be reached), CommitOutcomeUnknown.
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    // Between the transactions of a long run of short ones (one a row): on SQLite, once the run
    // has held the one write lock for a stretch, leaves it free a moment, long enough for a station
    // waiting to write (it asks again every few milliseconds) to take its turn. A payment then
    // waits for one stretch of the run, not for all of it. PostgreSQL writers of other rows never
    // wait for the run: there it does nothing.
    void giveWritersTheirTurn();
    // Inside a transaction, before re-checking a guard kept in `table`: a second run of the same
    // operation waits here until this one ends (PostgreSQL table lock; SQLite's write lock already does).
    // It waits as lockRowWrites does: painted, saying what for, up to the wait limit.
    void lockTable(const QString& table);
    // Inside a transaction, before changing single rows of `table`: waits for a run holding the
    // table whole on another station (a month-end) without meeting it in a deadlock, and keeps
    // no other row writer out. While it waits the pulse keeps the windows painted and the wait
    // notice says what for; past the wait limit it throws LockWaitError and nothing was changed.
    void lockRowWrites(const QString& table);

    // How long an operation waits for another station's lock before it gives up (60 s).
    static void setLockWaitLimit(int milliseconds);
    static int lockWaitLimit();
    // Told what a wait is for when it starts (a text for the clerk) and an empty text when it ends.
    using WaitNotice = void (*)(const QString& text);
    static void setWaitNotice(WaitNotice notice);
    // The month-end marks its run for the stations that wait for it, so their notice can say what
    // they wait for. The mark is held by this connection (PostgreSQL: a session advisory lock;
    // SQLite: a lock on a file beside the database), so it ends with the run however the run
    // ends: a killed program or a lost connection leaves no mark behind.
    void markMonthEnd(bool running);
    // Whether another connection's month-end holds its mark now.
    bool monthEndRunning();

    // For tests: the answer to the next COMMIT sent on PostgreSQL is lost, as when the network
    // fails just after the COMMIT went out (the connection stops reading, the server still commits).
    // False takes back a loss no COMMIT has met yet.
    static void loseAnswerToNextCommit(bool lose = true);

    // Long work on the UI thread (core/ui/busy_work.h) lets the event loop run now and then: while
    // a pulse is set, it is called before every statement, every few thousand steps of a long
    // SQLite statement, every few milliseconds while the PostgreSQL server works on a select, an
    // insert, an update or a delete (core/db/pg_pulsed_query.h), and while a commit is written. A
    // statement on a connection whose statement is paused for the pulse is refused: neither back
    // end allows a second statement inside a running one.
    using Pulse = void (*)();
    static void setPulse(Pulse pulse);
    // Called while waiting for another station's lock when no pulse is set (work that gives the
    // event loop its moments only while it waits).
    static void setWaitPulse(Pulse pulse);

    // For as long as the event loop has its moment in long work: what the moment delivers may run
    // no statement on a connection the work holds, the one whose statement waits for the moment
    // and every one inside a transaction begun before the moment. Such a statement is refused, so
    // nothing reads the work's uncommitted rows or writes into its transaction.
    class Moment {
    public:
        Moment();
        ~Moment();
        Moment(const Moment&) = delete;
        Moment& operator=(const Moment&) = delete;

    private:
        int outer_;
    };

    // Values to bind for date columns: timestamps on PostgreSQL, "yyyy-MM-dd HH:mm:ss" texts on SQLite.
    QVariant dateValue(const QDate& day) const;
    QVariant dateTimeValue(const QDateTime& at) const;
    // Reads a date column on either back end (NULL gives an invalid value).
    static QDateTime toDateTime(const QVariant& v);
    static QDate toDate(const QVariant& v) { return toDateTime(v).date(); }

private:
    bool heldByWork() const;
    // Runs `attempt` again while another station's lock keeps it out, up to the wait limit.
    void waitOutLocks(const std::function<void()>& attempt, const std::function<void()>& afterFailedAttempt);
    QString waitText();
    QString gaveUpText();
    void applyLockWaitLimit();
    void waitForTableLock(const QString& statement); // PostgreSQL: a table lock, waited for as lockRowWrites says // PostgreSQL: no statement waits for a lock longer than the limit
    void commitOnServer(); // PostgreSQL's COMMIT, with its outcome found out when the answer is lost
    void settleLostCommit(const QVariant& transactionId, qint64 backendPid);
    friend int sqliteBusy(void*, int);
    QSqlQuery run(const QString& sql, const Binds& binds);
    void commitWithMoments(); // COMMIT while the pulse keeps the windows painted
    // PostgreSQL: whether the server ended the connection (the driver then reports it closed).
    bool lost() const;
    void reconnect();

    ConnectionSettings settings_;
    QString name_;
    std::unique_ptr<Dialect> dialect_;
    bool inTransaction_ = false;
    int transactionMoment_ = 0; // the moment the transaction began in, 0 outside any
    QString failure_; // why the open transaction cannot commit
    bool lastBusy_ = false; // the last statement failed on another station's lock
    bool noBusyWait_ = false; // SQLite: a busy database answers at once (the caller waits itself)
    qint64 busySince_ = -1; // SQLite: when the statement's wait for the write lock began (ms)
    qint64 stretchSince_ = -1; // SQLite: when the run's write lock was taken after the last turn given (ms)
    bool pausedForPulse_ = false; // a statement of this connection waits while the pulse runs
    void* sqlite_ = nullptr; // the SQLite connection, for its progress handler
    void* postgres_ = nullptr; // the libpq connection, for selects that wait with the pulse
    int appliedLockWait_ = -1; // PostgreSQL: the lock_timeout the session has
    bool monthEndMarked_ = false;
    int monthEndMarkFile_ = -1; // SQLite: the locked mark file of this connection's month-end
};

// All or nothing: rolls back unless commit() was called. On SQLite the transaction takes the
// write lock at once (BEGIN IMMEDIATE), so counters read inside it are not read by another writer.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Db& db_;
    bool done_ = false;
};

// "xjk" and 3 give "xjk3".
QString monthTable(const QString& family, int month);

} // namespace ravik
