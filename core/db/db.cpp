#include "core/db/db.h"

#include "core/db/dialect.h"
#include "core/db/network_folder.h"
#include "core/db/pg_pulsed_query.h"
#include "core/db/schema.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/text/money.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace ravik {

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("ravik-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString driverText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

QString driverMessage(const QSqlError& e) { return systemErrorText(driverText(e)); }

const char16_t* const kBusy = u"数据库连接正忙，请稍后再试";
// The server ended the connection (a restart, an administrator): whatever the operation wrote in
// its transaction is gone with it, and it is never run again behind the clerk's back.
const char16_t* const kLost = u"与数据库服务器的连接已断开，本次操作没有完成，所做的修改均未保存。请再操作一次，"
                              u"程序会重新连接服务器；如果仍然不行，请检查网络和数据库服务器是否正常。";
const char16_t* const kUnreachable = u"与数据库服务器的连接已断开，重新连接没有成功。请检查网络和数据库服务器是否正常，"
                                     u"然后再操作一次。服务器的回答：";
const char16_t* const kFailedTransaction = u"事务中有语句失败，所做的修改均未保存：";
// Another station's lock: what the clerk is told while the station waits, and when it gives up.
const char16_t* const kWaitMonthEnd = u"另一台工作站正在月末结转，请稍候…";
const char16_t* const kWaitOther = u"另一台工作站正在保存数据，请稍候…";
const char16_t* const kGaveUpMonthEnd = u"另一台工作站的月末结转%1秒内没有结束，本次操作没有完成，所做的修改均未保存。"
                                        u"请等月末结转完成后再操作一次。";
const char16_t* const kGaveUpOther = u"另一台工作站正在保存数据，等候%1秒仍未完成，本次操作没有完成，所做的修改均未保存。"
                                     u"请稍后再操作一次。";
// The answer to COMMIT was lost with the connection: the server was asked again how it ended.
const char16_t* const kCommitNotSaved = u"与数据库服务器的连接在保存时断开。重新连接后查明：本次操作没有保存，所做的修改均未保存。"
                                        u"请再操作一次。";
const char16_t* const kCommitUnknown = u"与数据库服务器的连接在保存时断开，无法查明本次操作是否已经保存。请先不要重做：等网络和"
                                       u"数据库服务器恢复后，查看本次操作是否已经保存，再决定是否重做。";
// The month-end's mark: an advisory lock of its session (the first key sets it apart from the
// named locks), or a lock on this file beside the SQLite database.
const char* const kMonthEndMarkLock = "5702, 1";
const char* const kMonthEndMarkFile = ".monthend";
bool loseCommitAnswer = false;

int lockWaitMs = 60000;
Db::WaitNotice waitNotice = nullptr;
Db::Pulse waitPulse = nullptr;

Db::Pulse pulse = nullptr;
void* steppingForPulse = nullptr; // the SQLite connection inside whose statement the pulse runs
int currentMoment = 0; // the event loop's moment now (numbered), 0 outside any
int lastMoment = 0;

// How often a running SQLite statement looks whether the pulse is due, in virtual machine steps.
constexpr int kStepsBetweenPulses = 4000;

// SQLite has one writer and no queue for it: a station waiting for the write lock asks again
// every kWriteAskMs, and a long run of short transactions leaves the lock free kWriteTurnMs
// after every stretch of kWriteStretchMs, so the waiting station is sure to get in.
constexpr int kWriteAskMs = 2;
constexpr int kWriteTurnMs = 3 * kWriteAskMs;
constexpr int kWriteStretchMs = 50;

// A flag raised for as long as the object lives, lowered however the scope is left.
class RaisedWhile {
public:
    explicit RaisedWhile(bool& flag) : flag_(flag) { flag_ = true; }
    ~RaisedWhile() { flag_ = false; }
    RaisedWhile(const RaisedWhile&) = delete;
    RaisedWhile& operator=(const RaisedWhile&) = delete;

private:
    bool& flag_;
};

int sqliteProgress(void* connection)
{
    if (pulse && !steppingForPulse) {
        steppingForPulse = connection;
        pulse();
        steppingForPulse = nullptr;
    }
    return 0; // go on
}

// round(x, n) as the server's compatibility function and Money round: half away from zero of the
// decimal value the double stands for (15 significant digits), not of its binary approximation,
// so 532.355 (532.35499999999996) gives 532.36 on both back ends. The result is a double, as
// SQLite's own round gives; NULL stays NULL.
void sqliteRound(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
        sqlite3_result_null(context);
        return;
    }
    const int decimals = argc == 2 ? sqlite3_value_int(argv[1]) : 0;
    const double value = sqlite3_value_double(argv[0]);
    if (decimals >= 0 && decimals <= 4 && std::isfinite(value) && std::abs(value) < 1e14) {
        sqlite3_result_double(context, Money::fromDouble(value, decimals, Rounding::HalfAwayFromZero).toDouble());
        return;
    }
    // Beyond what an amount holds: the double's own arithmetic.
    const double scale = std::pow(10.0, std::clamp(decimals, 0, 15));
    sqlite3_result_double(context, std::isfinite(value) ? std::round(value * scale) / scale : value);
}

// Whether an error is another connection's lock: SQLite's busy or locked database, PostgreSQL's
// lock_not_available.
bool lockError(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("55P03");
}

// Whether the columns a select gives follow the tables' shape ("*"; count(*) keeps its shape).
bool shapeFollowsTables(const QString& sql)
{
    for (qsizetype i = sql.indexOf(u'*'); i >= 0; i = sql.indexOf(u'*', i + 1))
        if (i == 0 || sql.at(i - 1) != u'(')
            return true;
    return false;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// SQLite waits for another connection's write lock here, a few milliseconds at a time, with the
// pulse keeping the windows painted, until the wait limit.
int sqliteBusy(void* self, int count)
{
    Db* db = static_cast<Db*>(self);
    if (db->noBusyWait_)
        return 0;
    if (count == 0) {
        db->busySince_ = monotonicMs();
        if (waitNotice)
            waitNotice(db->waitText()); // SQLite looks at the month-end's mark without a statement
    }
    if (monotonicMs() - db->busySince_ >= lockWaitMs)
        return 0;
    QThread::msleep(5);
    if (const Db::Pulse p = pulse ? pulse : waitPulse; p && !steppingForPulse) {
        steppingForPulse = db->sqlite_;
        p();
        steppingForPulse = nullptr;
    }
    return 1;
}

namespace {
NetworkFolderProbe networkFolderProbe = nullptr;
}

void setNetworkFolderProbe(NetworkFolderProbe probe) { networkFolderProbe = probe; }

bool onNetworkFileSystem(const QString& folder)
{
    if (networkFolderProbe)
        return networkFolderProbe(folder);
    struct statfs fs {};
    if (::statfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    // NFS, SMB, CIFS, SMB2, Coda, AFS, 9P, Ceph: their magic numbers from linux/magic.h.
    switch (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL) {
    case 0x6969UL:
    case 0x517BUL:
    case 0xFF534D42UL:
    case 0xFE534D42UL:
    case 0x73757245UL:
    case 0x5346414FUL:
    case 0x01021997UL:
    case 0x00C36400UL:
        return true;
    default:
        return false;
    }
}

void Db::setPulse(Pulse p) { pulse = p; }
void Db::setLockWaitLimit(int milliseconds) { lockWaitMs = milliseconds; }
int Db::lockWaitLimit() { return lockWaitMs; }
void Db::setWaitNotice(WaitNotice notice) { waitNotice = notice; }
void Db::setWaitPulse(Pulse p) { waitPulse = p; }

Db::Moment::Moment()
    : outer_(currentMoment)
{
    currentMoment = ++lastMoment;
}

Db::Moment::~Moment() { currentMoment = outer_; }

Db::Db(const ConnectionSettings& settings)
    : settings_(settings)
    , name_(nextConnectionName())
    , dialect_(Dialect::forBackend(settings.backend))
{
    bool createSchemaNow = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(dialect_->driverName(), name_);
        if (settings.backend == Backend::Sqlite) {
            const QFileInfo fi(settings.sqliteFile);
            if (!fi.exists()) {
                if (!settings.createSqliteWhenMissing)
                    throw DbError(QStringLiteral("数据库文件不存在：%1").arg(settings.sqliteFile));
                try {
                    writableFolder(fi.absolutePath());
                } catch (const UserError& e) {
                    throw DbError(e.message());
                }
                createSchemaNow = true;
            }
            db.setDatabaseName(settings.sqliteFile);
        } else {
            db.setHostName(settings.host);
            if (settings.port > 0)
                db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
            db.setDatabaseName(settings.database);
            db.setConnectOptions(QStringLiteral("connect_timeout=15"));
        }
        if (!db.open()) {
            const QString message = driverMessage(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw DbError(message);
        }
    }
    if (settings.backend == Backend::Sqlite) {
        const QVariant handle = this->handle().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            sqlite_ = *static_cast<sqlite3* const*>(handle.constData());
            sqlite3_progress_handler(static_cast<sqlite3*>(sqlite_), kStepsBetweenPulses, sqliteProgress, sqlite_);
            sqlite3_busy_handler(static_cast<sqlite3*>(sqlite_), sqliteBusy, this);
            for (int args : {1, 2})
                sqlite3_create_function(static_cast<sqlite3*>(sqlite_), "round", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        nullptr, sqliteRound, nullptr, nullptr);
        }
        if (onNetworkFileSystem(QFileInfo(settings.sqliteFile).absolutePath())) {
            // The program folder on a shared drive: WAL's index lives in memory that stations on
            // other machines do not share, so every station there uses the rollback journal,
            // whose locks the file server keeps.
            QString mode;
            try {
                mode = scalar(QStringLiteral("PRAGMA journal_mode=DELETE")).toString();
            } catch (const DbError&) {
                // busy: another station holds it in WAL mode
            }
            if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
                const QString file = QDir::toNativeSeparators(settings.sqliteFile);
                {
                    QSqlDatabase db = QSqlDatabase::database(name_, false);
                    db.close();
                }
                QSqlDatabase::removeDatabase(name_);
                throw DbError(QStringLiteral(
                                  "数据库文件 %1 在网络共享文件夹上，但另一台电脑正以本机方式（WAL）打开它，不能安全共用。"
                                  "请先关闭所有电脑上的程序，再重新打开。\n多台电脑共用一个程序文件夹时，文件服务器必须支持文件锁"
                                  "（NFS 要运行 lockd；Windows 共享或 Samba 要开启字节范围锁、关闭 oplocks），"
                                  "共享文件夹所在的电脑也要通过共享路径打开程序；"
                                  "否则请改用数据库服务器（ryxo.ini 中 数据库类型=SQL SERVER）。")
                                  .arg(file));
            }
        } else {
            exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } else {
        postgres_ = pgpulse::connectionOf(this->handle());
        exec(QStringLiteral("SET client_min_messages TO warning"));
        applyLockWaitLimit();
    }
    if (createSchemaNow) {
        try {
            createSchema(*this);
        } catch (...) {
            const QString file = settings.sqliteFile;
            {
                QSqlDatabase db = QSqlDatabase::database(name_, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name_);
            QFile::remove(file); // no half-built database is left behind
            throw;
        }
    }
}

Db::~Db()
{
    if (monthEndMarkFile_ >= 0)
        ::close(monthEndMarkFile_);
    if (postgres_) {
        pgpulse::settle(postgres_);
        pgpulse::forget(postgres_);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (inTransaction_ && db.isOpen())
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Db::handle() const { return QSqlDatabase::database(name_, false); }

bool Db::heldByWork() const
{
    if (pausedForPulse_ || (sqlite_ && sqlite_ == steppingForPulse) || (postgres_ && postgres_ == pgpulse::waitingConnection()))
        return true;
    return currentMoment != 0 && inTransaction_ && transactionMoment_ != currentMoment;
}

bool Db::lost() const { return settings_.backend == Backend::Postgres && !handle().isOpen(); }

void Db::reconnect()
{
    if (postgres_) {
        pgpulse::settle(postgres_); // a select cut off with the connection lets it go
        pgpulse::forget(postgres_);
    }
    QSqlDatabase db = handle();
    db.close();
    postgres_ = nullptr;
    if (!db.open())
        throw DbError(QString::fromUtf16(kUnreachable) + driverText(db.lastError()));
    postgres_ = pgpulse::connectionOf(db);
    run(QStringLiteral("SET client_min_messages TO warning"), {});
    monthEndMarked_ = false; // a session lock goes with its session
    applyLockWaitLimit();
}

void Db::applyLockWaitLimit()
{
    run(QStringLiteral("SET lock_timeout = %1").arg(lockWaitMs), {});
    appliedLockWait_ = lockWaitMs;
}

QSqlQuery Db::query(const QString& sql, const Binds& binds)
{
    if (heldByWork())
        throw DbError(QString::fromUtf16(kBusy));
    if (lost()) {
        if (inTransaction_)
            throw DbError(QString::fromUtf16(kLost));
        reconnect(); // the clerk's next action after the server ended the connection
    }
    if (postgres_ && !inTransaction_ && appliedLockWait_ != lockWaitMs)
        applyLockWaitLimit();
    if (pulse) {
        const RaisedWhile paused(pausedForPulse_);
        pulse();
    }
    try {
        // PostgreSQL: a write outside a transaction, in a window's short work that may wait for
        // another station (WaitingWork), tries a moment at a time as lockRowWrites does (a failed
        // try changed nothing), so the window says what it waits for; elsewhere the session's
        // lock_timeout ends the wait at the limit.
        if (postgres_ && !inTransaction_ && !noBusyWait_ && waitNotice && waitPulse && !pulse && pgpulse::changesRows(sql)) {
            QSqlQuery result;
            struct Limit {
                Db& db;
                ~Limit()
                {
                    try {
                        db.applyLockWaitLimit();
                    } catch (const DbError&) {
                        db.appliedLockWait_ = -1; // set at the next statement
                    }
                }
            } limit{*this};
            appliedLockWait_ = 100;
            run(QStringLiteral("SET lock_timeout = 100"), {});
            waitOutLocks([&] { result = run(sql, binds); }, [] {});
            return result;
        }
        return run(sql, binds);
    } catch (const DbError& e) {
        if (!lost()) {
            if (inTransaction_ && failure_.isEmpty())
                failure_ = e.message();
            throw;
        }
    }
    // The server ended the connection. A read, or the start of a transaction, changed nothing and
    // runs again on a new connection; anything else may have been half done and is only reported.
    if (!inTransaction_ && (pgpulse::readsOnly(sql) || sql == dialect_->beginStatement())) {
        reconnect();
        return run(sql, binds);
    }
    throw DbError(QString::fromUtf16(kLost));
}

QSqlQuery Db::run(const QString& sql, const Binds& binds)
{
    if (postgres_)
        pgpulse::settle(postgres_); // a select still reading its rows lets the connection go
    // On PostgreSQL, long work's reads and writes wait for the server with the pulse, and every
    // statement with bound values runs on the statements its connection keeps prepared.
    // Work that waits only for another station's lock keeps its window painted with the wait pulse.
    const Pulse& waitingPulse = pulse ? pulse : waitPulse;
    if (postgres_ && (waitingPulse || !binds.isEmpty()) && (pgpulse::readsOnly(sql) || pgpulse::changesRows(sql))) {
        QSqlQuery q = pgpulse::run(handle(), postgres_, sql, binds, waitingPulse);
        lastBusy_ = !q.isActive() && lockError(q.lastError());
        if (lastBusy_ && !noBusyWait_) // the server waited the limit (lock_timeout)
            throw LockWaitError(gaveUpText());
        if (!q.isActive())
            throw DbError(driverMessage(q.lastError()));
        return q;
    }
    // SQLite: another program may have added a column since this connection last read the tables'
    // shapes. The driver sizes a select's row by the shape the statement was prepared with, and
    // SQLite prepares it anew with the new shape at its first step: the row would overflow. So a
    // select of "*" runs in a snapshot whose shapes the connection has just read.
    struct Snapshot {
        sqlite3* connection = nullptr;
        ~Snapshot()
        {
            if (connection)
                sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr); // its rows stay readable
        }
    } snapshot;
    if (sqlite_ && pgpulse::readsOnly(sql) && shapeFollowsTables(sql)) {
        auto* connection = static_cast<sqlite3*>(sqlite_);
        if (sqlite3_get_autocommit(connection) && sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
            snapshot.connection = connection;
        // Reads the shapes anew when they changed, and starts the snapshot.
        sqlite3_exec(connection, "select 1 from sqlite_master limit 0", nullptr, nullptr, nullptr);
    }
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    busySince_ = -1;
    struct WaitOver {
        Db& db;
        ~WaitOver()
        {
            if (db.busySince_ >= 0 && waitNotice)
                waitNotice(QString());
        }
    } waitOver{*this};
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (auto it = binds.constBegin(); it != binds.constEnd(); ++it)
                q.bindValue(it.key(), it.value());
            ok = q.exec();
        }
    }
    lastBusy_ = !ok && lockError(q.lastError());
    if (lastBusy_ && !noBusyWait_) // the busy handler or the server (lock_timeout) waited the limit already
        throw LockWaitError(gaveUpText());
    if (!ok)
        throw DbError(driverMessage(q.lastError()));
    return q;
}

int Db::exec(const QString& sql, const Binds& binds)
{
    QSqlQuery q = query(sql, binds);
    return q.numRowsAffected();
}

QVariant Db::scalar(const QString& sql, const Binds& binds)
{
    QSqlQuery q = query(sql, binds);
    if (q.next())
        return q.value(0);
    return {};
}

void Db::execScript(const QStringList& statements)
{
    for (const QString& s : statements)
        exec(s);
}

void Db::begin()
{
    if (inTransaction_)
        throw DbError(QStringLiteral("transaction already open"));
    if (sqlite_) {
        // Another station writing keeps BEGIN IMMEDIATE out: asked again until it ends, saying
        // what the station waits for.
        const QString begin = dialect_->beginStatement();
        waitOutLocks([&] { exec(begin); }, [] {});
        if (stretchSince_ < 0)
            stretchSince_ = monotonicMs();
    } else {
        exec(dialect_->beginStatement());
    }
    inTransaction_ = true;
    transactionMoment_ = currentMoment;
    failure_.clear();
}

void Db::giveWritersTheirTurn()
{
    if (!sqlite_ || inTransaction_ || stretchSince_ < 0 || monotonicMs() - stretchSince_ < kWriteStretchMs)
        return;
    QThread::msleep(kWriteTurnMs);
    stretchSince_ = -1;
}

void Db::lockTable(const QString& table)
{
    if (!inTransaction_)
        throw DbError(QStringLiteral("lockTable outside a transaction"));
    if (const QString statement = dialect_->lockTableStatement(table); !statement.isEmpty())
        waitForTableLock(statement);
}

void Db::lockRowWrites(const QString& table)
{
    if (!inTransaction_)
        throw DbError(QStringLiteral("lockRowWrites outside a transaction"));
    if (const QString statement = dialect_->rowWritesLockStatement(table); !statement.isEmpty())
        waitForTableLock(statement);
    // SQLite: the transaction's write lock was waited for at its start
}

void Db::waitForTableLock(const QString& statement)
{
    // Each try waits a moment on the server; a failed one goes back to the savepoint, so the
    // transaction stays usable.
    const QVariant timeout = scalar(QStringLiteral("select current_setting('lock_timeout')"));
    query(QStringLiteral("SET LOCAL lock_timeout = '100ms'"));
    waitOutLocks(
        [&] {
            run(QStringLiteral("SAVEPOINT ravik_lock_wait"), {});
            run(statement, {});
            run(QStringLiteral("RELEASE SAVEPOINT ravik_lock_wait"), {});
        },
        [&] { run(QStringLiteral("ROLLBACK TO SAVEPOINT ravik_lock_wait"), {}); });
    query(QStringLiteral("select set_config('lock_timeout', :t, true)"), {{":t", timeout}});
}

QString Db::waitText()
{
    try {
        if (monthEndRunning())
            return QString::fromUtf16(kWaitMonthEnd);
    } catch (const DbError&) {
    }
    return QString::fromUtf16(kWaitOther);
}

QString Db::gaveUpText()
{
    const QString text = waitText() == QString::fromUtf16(kWaitMonthEnd) ? QString::fromUtf16(kGaveUpMonthEnd)
                                                                         : QString::fromUtf16(kGaveUpOther);
    return text.arg((lockWaitMs + 999) / 1000);
}

void Db::waitOutLocks(const std::function<void()>& attempt, const std::function<void()>& afterFailedAttempt)
{
    const qint64 start = monotonicMs();
    QString said;
    struct Quiet {
        Db& db;
        QString& said;
        bool before;
        ~Quiet()
        {
            db.noBusyWait_ = before;
            if (!said.isEmpty() && waitNotice)
                waitNotice(QString());
        }
    } quiet{*this, said, noBusyWait_};
    noBusyWait_ = true;
    for (;;) {
        try {
            attempt();
            return;
        } catch (const DbError&) {
            if (!lastBusy_)
                throw;
        }
        afterFailedAttempt();
        if (said.isEmpty()) {
            said = waitText();
            if (waitNotice)
                waitNotice(said);
        }
        if (monotonicMs() - start >= lockWaitMs)
            throw LockWaitError(gaveUpText());
        if (sqlite_)
            QThread::msleep(kWriteAskMs);
        if (const Pulse p = pulse ? pulse : waitPulse) {
            pausedForPulse_ = true;
            p();
            pausedForPulse_ = false;
        }
    }
}

void Db::markMonthEnd(bool running)
{
    if (running == monthEndMarked_)
        return;
    if (sqlite_) {
        if (!running) {
            ::close(monthEndMarkFile_); // the lock goes with the file's last descriptor
            monthEndMarkFile_ = -1;
            monthEndMarked_ = false;
            return;
        }
        const QByteArray file = QFile::encodeName(settings_.sqliteFile + QLatin1String(kMonthEndMarkFile));
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return; // without a mark the waiting stations say only that another station saves
        // A station looking whether the mark is held holds it shared for a moment: asked again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                monthEndMarkFile_ = fd;
                monthEndMarked_ = true;
                return;
            }
            QThread::msleep(1);
        }
        ::close(fd); // another month-end holds it: that run is the one the stations wait for
        return;
    }
    if (running)
        monthEndMarked_ = scalar(QStringLiteral("select pg_try_advisory_lock(%1)").arg(QLatin1String(kMonthEndMarkLock))).toBool();
    else if (!lost()) {
        exec(QStringLiteral("select pg_advisory_unlock(%1)").arg(QLatin1String(kMonthEndMarkLock)));
        monthEndMarked_ = false;
    }
}

bool Db::monthEndRunning()
{
    if (sqlite_) {
        const QByteArray file = QFile::encodeName(settings_.sqliteFile + QLatin1String(kMonthEndMarkFile));
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
    QSqlQuery q = run(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted "
                                     "and database = (select oid from pg_database where datname = current_database()) "
                                     "and classid = 5702 and objid = 1 and objsubid = 2 and pid <> pg_backend_pid()"),
                      {});
    return q.next() && q.value(0).toInt() > 0;
}

void Db::loseAnswerToNextCommit(bool lose) { loseCommitAnswer = lose; }

void Db::commit()
{
    if (inTransaction_ && lost()) {
        rollback();
        throw DbError(QString::fromUtf16(kLost));
    }
    QString failed = failure_;
    // A failure past query() (a statement on the handle) leaves its mark on the server.
    if (failed.isEmpty() && postgres_ && !lost() && pgpulse::transactionFailed(postgres_))
        failed = pgpulse::lastErrorText(postgres_);
    if (!failed.isEmpty()) {
        rollback();
        throw DbError(QString::fromUtf16(kFailedTransaction) + failed);
    }
    if (postgres_)
        commitOnServer();
    else if (pulse && sqlite_)
        commitWithMoments();
    else
        exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void Db::commitOnServer()
{
    if (heldByWork())
        throw DbError(QString::fromUtf16(kBusy));
    // Asked before COMMIT goes out: should its answer be lost, the server still knows how this
    // transaction ended (NULL: it wrote nothing, so nothing can be lost).
    QVariant transactionId;
    qint64 backendPid = 0;
    {
        QSqlQuery q = run(QStringLiteral("select txid_current_if_assigned(), pg_backend_pid()"), {});
        if (q.next()) {
            transactionId = q.value(0);
            backendPid = q.value(1).toLongLong();
        }
    }
    std::optional<RaisedWhile> paused;
    if (pulse) {
        // Sent without waiting, as a long select is; the pulse runs while the server writes.
        paused.emplace(pausedForPulse_);
        pulse();
    }
    pgpulse::settle(postgres_);
    if (loseCommitAnswer) {
        loseCommitAnswer = false;
        pgpulse::stopReading(postgres_);
    }
    const QSqlQuery q = pgpulse::run(handle(), postgres_, QStringLiteral("COMMIT"), {}, pulse);
    if (q.isActive())
        return;
    const QString error = driverMessage(q.lastError());
    if (!lost()) {
        if (failure_.isEmpty())
            failure_ = error;
        if (lockError(q.lastError()))
            throw LockWaitError(gaveUpText());
        throw DbError(error);
    }
    // The connection broke while COMMIT was under way: the server may have committed or not.
    paused.reset();
    inTransaction_ = false;
    failure_.clear();
    if (transactionId.isNull())
        return; // a transaction that wrote nothing has nothing to lose
    settleLostCommit(transactionId, backendPid);
}

// Asks the server on a new connection how the transaction ended. A transaction its old session
// still holds open (the COMMIT never reached it, and the server has not noticed the broken
// connection yet) is ended by ending that session, so the answer is never a guess.
void Db::settleLostCommit(const QVariant& transactionId, qint64 backendPid)
{
    const qint64 start = monotonicMs();
    bool ended = false;
    for (;;) {
        QString status;
        bool asked = false;
        try {
            if (lost())
                reconnect();
            QSqlQuery q = run(QStringLiteral("select txid_status(:x)"), {{":x", transactionId}});
            if (q.next()) {
                asked = true;
                status = q.value(0).toString();
            }
        } catch (const DbError&) {
        }
        if (status == QLatin1String("committed"))
            return;
        if (status == QLatin1String("aborted"))
            throw DbError(QString::fromUtf16(kCommitNotSaved));
        const qint64 waited = monotonicMs() - start;
        if ((asked && status.isEmpty()) || waited >= lockWaitMs)
            throw CommitOutcomeUnknown(QString::fromUtf16(kCommitUnknown));
        if (asked && !ended && waited >= 1000) {
            try {
                run(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where pid = :p "
                                   "and backend_xid::text = :x"),
                    {{":p", backendPid}, {":x", QString::number(transactionId.toLongLong() & 0xffffffffLL)}});
                ended = true;
            } catch (const DbError&) {
            }
        }
        QThread::msleep(20);
        if (const Pulse p = pulse ? pulse : waitPulse; p && !pausedForPulse_) {
            const RaisedWhile pausedNow(pausedForPulse_);
            p();
        }
    }
}

// A commit writes everything the transaction changed (SQLite also copies its log into the file
// now and then): at the end of a month-end that is seconds with no statement step to give a
// moment at. So under long work the commit runs aside while the event loop keeps its moments,
// with the connection refusing every statement meanwhile; on failure it throws as a statement
// does, and the transaction is rolled back by its owner.
void Db::commitWithMoments()
{
    if (heldByWork())
        throw DbError(QString::fromUtf16(kBusy));
    const RaisedWhile paused(pausedForPulse_);
    pulse();
    QString error;
    bool busy = false;
    {
        // SQLite's own call on a thread of its own. Nothing else uses the connection until it is
        // done: this Db refuses statements, and the handlers that would call the pulse from that
        // thread are off for the while (a write lock is held already, so no wait is due; should
        // one come, it is waited out without the pulse).
        auto* connection = static_cast<sqlite3*>(sqlite_);
        sqlite3_progress_handler(connection, 0, nullptr, nullptr);
        qint64 ends = monotonicMs() + lockWaitMs;
        sqlite3_busy_handler(
            connection,
            [](void* until, int) {
                if (monotonicMs() >= *static_cast<qint64*>(until))
                    return 0;
                QThread::msleep(5);
                return 1;
            },
            &ends);
        struct Handlers {
            Db& db;
            ~Handlers()
            {
                sqlite3_progress_handler(static_cast<sqlite3*>(db.sqlite_), kStepsBetweenPulses, sqliteProgress, db.sqlite_);
                sqlite3_busy_handler(static_cast<sqlite3*>(db.sqlite_), sqliteBusy, &db);
            }
        } handlers{*this};
        auto done = std::async(std::launch::async, [connection]() -> std::pair<int, QString> {
            const int rc = sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
            return {rc, rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(connection))};
        });
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            if (pulse)
                pulse();
        const auto [rc, text] = done.get();
        if (rc != SQLITE_OK) {
            busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
            error = busy ? QString::fromUtf16(kGaveUpOther).arg((lockWaitMs + 999) / 1000) : systemErrorText(text.trimmed());
        }
    }
    if (error.isEmpty())
        return;
    if (lost())
        throw DbError(QString::fromUtf16(kLost));
    if (failure_.isEmpty())
        failure_ = error;
    if (busy)
        throw LockWaitError(error);
    throw DbError(error);
}

void Db::rollback()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    failure_.clear();
    if (lost())
        return; // the server rolled it back when the connection ended
    if (postgres_)
        pgpulse::settle(postgres_);
    QSqlQuery q(handle());
    q.exec(QStringLiteral("ROLLBACK"));
}

QVariant Db::dateValue(const QDate& day) const
{
    return dateTimeValue(QDateTime(day, QTime(0, 0)));
}

QVariant Db::dateTimeValue(const QDateTime& at) const
{
    if (!at.isValid())
        return QVariant(QMetaType::fromType<QString>());
    if (settings_.backend == Backend::Sqlite)
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return at;
}

QDateTime Db::toDateTime(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    for (const char* fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

Transaction::Transaction(Db& db)
    : db_(db)
{
    db_.begin();
}

Transaction::~Transaction()
{
    if (!done_)
        db_.rollback();
}

void Transaction::commit()
{
    db_.commit();
    done_ = true;
}

QString monthTable(const QString& family, int month)
{
    return family + QString::number(month);
}

} // namespace ravik
