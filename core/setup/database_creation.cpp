#include "core/setup/database_creation.h"

#include "core/config/ini_values.h"
#include "core/db/db.h"
#include "core/db/schema.h"

#include <QRegularExpression>
#include <QThread>

namespace ravik {

namespace {

// A driver that echoes its connection parameters must not show the password.
QString withoutPassword(QString message, const QString& password)
{
    if (!password.isEmpty())
        message.replace(password, QStringLiteral("******"));
    return message;
}

} // namespace

ConnectionSettings serverSettings(const QString& server, const QString& user, const QString& password)
{
    IniValues ini;
    ini.DbServer = server.trimmed();
    ini.DbUser = user;
    ini.DbPassword = password;
    ini.DbType = QStringLiteral("SQL SERVER");
    ConnectionSettings s = ConnectionSettings::fromIni(ini, QString());
    s.database = QStringLiteral("postgres");
    return s;
}

void createSystemDatabase(const ConnectionSettings& server, const QString& name, int settleMs)
{
    // The name is spliced into the statement: a plain identifier only.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw UserError(QStringLiteral("数据库名称无效：%1").arg(name));
    try {
        bool exists = false;
        {
            Db admin(server);
            exists = admin.scalar(QStringLiteral("select 1 from pg_database where datname = :n"), {{QStringLiteral(":n"), name}})
                         .isValid();
            if (!exists)
                admin.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                               .arg(name));
        }
        if (!exists && settleMs > 0)
            QThread::msleep(settleMs);
        ConnectionSettings target = server;
        target.database = name;
        Db db(target);
        // A database made empty (by hand, or by a creation that stopped) takes the tables; one
        // holding any table is never run over.
        if (exists
            && db.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = 'public'"))
                       .toInt()
                   > 0)
            throw UserError(QStringLiteral("数据库%1已经存在，其中已有数据表，没有再创建！").arg(name));
        createSchema(db);
    } catch (const DbError& e) {
        throw DbError(withoutPassword(e.message(), server.password));
    } catch (const UserError& e) {
        throw UserError(withoutPassword(e.message(), server.password));
    }
}

} // namespace ravik
