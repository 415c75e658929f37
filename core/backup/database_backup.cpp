#include "core/backup/database_backup.h"

#include "core/db/db.h"
#include "core/util/user_error.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace ravik {

namespace {

class SqliteBackup : public DatabaseBackup {
public:
    explicit SqliteBackup(ConnectionSettings s) : settings_(std::move(s)) { settings_.createSqliteWhenMissing = false; }

    void backup(const QString&, const QString& file, const BackupProgress& progress) override
    {
        if (progress)
            progress(0);
        Db db(settings_);
        try {
            db.exec(QStringLiteral("VACUUM INTO :f"), {{QStringLiteral(":f"), file}});
        } catch (...) {
            // The copy's own rollback journal stays behind when the copy fails midway.
            QFile::remove(file + QStringLiteral("-journal"));
            throw;
        }
        if (progress)
            progress(100);
    }

private:
    ConnectionSettings settings_;
};

class PgDumpBackup : public DatabaseBackup {
public:
    explicit PgDumpBackup(ConnectionSettings s) : settings_(std::move(s)) {}

    void backup(const QString& database, const QString& file, const BackupProgress& progress) override
    {
        if (progress)
            progress(0);
        QStringList args;
        if (!settings_.host.isEmpty())
            args << QStringLiteral("--host") << settings_.host;
        if (settings_.port > 0)
            args << QStringLiteral("--port") << QString::number(settings_.port);
        if (!settings_.user.isEmpty())
            args << QStringLiteral("--username") << settings_.user;
        args << QStringLiteral("--no-password") << QStringLiteral("--format=custom") << QStringLiteral("--file") << file
             << QStringLiteral("--dbname") << database;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password goes to the child only, never onto its command line.
        if (!settings_.password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), settings_.password);
        else
            env.remove(QStringLiteral("PGPASSWORD"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("pg_dump"), args);
        if (!p.waitForStarted(30000))
            throw UserError(QStringLiteral("无法启动 pg_dump：%1").arg(p.errorString()));
        int percent = 0;
        while (!p.waitForFinished(500)) {
            // pg_dump tells no percentage; move the gauge along so the clerk sees it working.
            if (progress && percent < 90)
                progress(percent += 5);
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            QFile::remove(file);
            QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            if (text.isEmpty())
                text = QStringLiteral("pg_dump 失败");
            throw UserError(systemErrorText(text)); // the tool speaks English: our sentence first

        }
        if (progress)
            progress(100);
    }

private:
    ConnectionSettings settings_;
};

} // namespace

std::unique_ptr<DatabaseBackup> makeDatabaseBackup(const ConnectionSettings& connection)
{
    if (connection.backend == Backend::Postgres)
        return std::make_unique<PgDumpBackup>(connection);
    return std::make_unique<SqliteBackup>(connection);
}

} // namespace ravik
