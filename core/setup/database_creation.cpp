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
        {
            Db admin(server);
            admin.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                           .arg(name));
        }
        if (settleMs > 0)
            QThread::msleep(settleMs);
        ConnectionSettings target = server;
        target.database = name;
        Db db(target);
        createSchema(db);
    } catch (const DbError& e) {
        throw DbError(withoutPassword(e.message(), server.password));
    } catch (const UserError& e) {
        throw UserError(withoutPassword(e.message(), server.password));
    }
}

} // namespace ravik
