#include "core/db/dialect.h"

#include "core/db/db.h"

#include <QDateTime>

namespace ravik {

namespace {

class SqliteDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    Backend backend() const override { return Backend::Sqlite; }
    QString rowLockSuffix() const override { return QString(); }
    QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString lockTableStatement(const QString&) const override { return QString(); }
    QString skipCheckedCopyStatement(bool skip) const override
    {
        return skip ? QStringLiteral("PRAGMA ignore_check_constraints=ON") : QStringLiteral("PRAGMA ignore_check_constraints=OFF");
    }
    QDateTime serverNow(Db&) const override { return QDateTime::currentDateTime(); }
};

class PostgresDialect : public Dialect {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    Backend backend() const override { return Backend::Postgres; }
    QString rowLockSuffix() const override { return QStringLiteral(" for update"); }
    QString beginStatement() const override { return QStringLiteral("BEGIN"); }
    QString lockTableStatement(const QString& table) const override
    {
        return QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
    }
    QString skipCheckedCopyStatement(bool) const override { return QString(); }
    QDateTime serverNow(Db& db) const override
    {
        return Db::toDateTime(db.scalar(QStringLiteral("select LOCALTIMESTAMP")));
    }
};

} // namespace

std::unique_ptr<Dialect> Dialect::forBackend(Backend backend)
{
    if (backend == Backend::Postgres)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

} // namespace ravik
