#include "core/db/connection_settings.h"

#include "core/platform/program_folder.h"

#include <QRegularExpression>

namespace ravik {

ConnectionSettings ConnectionSettings::fromIni(const IniValues& ini, const QString& folder)
{
    ConnectionSettings s;
    if (ini.DbType == QStringLiteral("SQL SERVER")) {
        s.backend = Backend::Postgres;
        QString host = ini.DbServer;
        // "server:port" names a port other than the default; a socket folder takes one the same way
        // ("/run/postgresql:5433").
        const int colon = host.lastIndexOf(':');
        if (colon > 0) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (ok) {
                s.port = port;
                host = host.left(colon);
            }
        }
        s.host = host;
        s.user = ini.DbUser;
        s.password = ini.DbPassword;
        s.database = QStringLiteral("ryxo");
    } else {
        s.backend = Backend::Sqlite;
        s.sqliteFile = resolveCaseInsensitive(folder, QStringLiteral("data/GSData.db"));
    }
    return s;
}

ConnectionSettings ConnectionSettings::postgresFromKeywords(const QString& keywords, const QString& database)
{
    ConnectionSettings s;
    s.backend = Backend::Postgres;
    s.database = database;
    s.password = qEnvironmentVariable("PGPASSWORD");
    for (const QString& part : keywords.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = part.left(eq), value = part.mid(eq + 1);
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
        else if (key == QLatin1String("dbname"))
            s.database = value;
    }
    return s;
}

} // namespace ravik
