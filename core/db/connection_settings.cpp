#include "core/db/connection_settings.h"

#include "core/platform/program_folder.h"

namespace ravik {

ConnectionSettings ConnectionSettings::fromIni(const IniValues& ini, const QString& folder)
{
    ConnectionSettings s;
    if (ini.DbType == QStringLiteral("SQL SERVER")) {
        s.backend = Backend::Postgres;
        QString host = ini.DbServer;
        // "server:port" names a port other than the default.
        const int colon = host.lastIndexOf(':');
        if (colon > 0 && !host.startsWith('/')) {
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

} // namespace ravik
