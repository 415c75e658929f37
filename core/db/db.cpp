#include "core/db/db.h"

#include "core/db/dialect.h"
#include "core/db/pg_pulsed_query.h"
#include "core/db/schema.h"
#include "core/platform/program_folder.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace ravik {

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("ravik-db-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString driverMessage(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return systemErrorText(text);
}

Db::Pulse pulse = nullptr;
void* steppingForPulse = nullptr; // the SQLite connection inside whose statement the pulse runs

// How often a running SQLite statement looks whether the pulse is due, in virtual machine steps.
constexpr int kStepsBetweenPulses = 4000;

int sqliteProgress(void* connection)
{
    if (pulse && !steppingForPulse) {
        steppingForPulse = connection;
        pulse();
        steppingForPulse = nullptr;
    }
    return 0; // go on
}

} // namespace

void Db::setPulse(Pulse p) { pulse = p; }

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
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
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
        }
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } else {
        postgres_ = pgpulse::connectionOf(this->handle());
        exec(QStringLiteral("SET client_min_messages TO warning"));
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
    if (postgres_)
        pgpulse::settle(postgres_);
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (inTransaction_)
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Db::handle() const { return QSqlDatabase::database(name_, false); }

QSqlQuery Db::query(const QString& sql, const Binds& binds)
{
    if ((sqlite_ && sqlite_ == steppingForPulse) || (postgres_ && postgres_ == pgpulse::waitingConnection()))
        throw DbError(QStringLiteral("数据库连接正忙，请稍后再试"));
    if (pulse)
        pulse();
    if (postgres_)
        pgpulse::settle(postgres_); // a select still reading its rows lets the connection go
    if (pulse && postgres_ && pgpulse::readsOnly(sql)) {
        QSqlQuery q = pgpulse::run(handle(), postgres_, sql, binds, pulse);
        if (!q.isActive())
            throw DbError(driverMessage(q.lastError()));
        return q;
    }
    QSqlQuery q(handle());
    q.setForwardOnly(true);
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
    exec(dialect_->beginStatement());
    inTransaction_ = true;
}

void Db::lockTable(const QString& table)
{
    if (!inTransaction_)
        throw DbError(QStringLiteral("lockTable outside a transaction"));
    if (const QString statement = dialect_->lockTableStatement(table); !statement.isEmpty())
        exec(statement);
}

void Db::commit()
{
    exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void Db::rollback()
{
    if (!inTransaction_)
        return;
    inTransaction_ = false;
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
