#pragma once
// Where a connection goes: the embedded SQLite file or the PostgreSQL server.
#include "core/config/ini_values.h"

#include <QString>

namespace ravik {

enum class Backend { Sqlite, Postgres };

struct ConnectionSettings {
    Backend backend = Backend::Sqlite;
    QString sqliteFile;                    // SQLite: the database file
    QString host;                          // PostgreSQL: host name, or a socket folder starting with "/"
    int port = 0;                          // 0: the driver's default
    QString user;
    QString password;                      // never shown or logged
    QString database = QStringLiteral("ryxo");
    bool createSqliteWhenMissing = true;   // SQLite: make the file with schema and seed rows

    // DbType exactly "SQL SERVER" selects the server (host, user and password from lines 1 to 3,
    // database "ryxo"); anything else the file data/GSData.db in the program folder.
    static ConnectionSettings fromIni(const IniValues& ini, const QString& programFolder);

    // A PostgreSQL server named in libpq's key=value form ("host=/run/pg port=5432 user=postgres
    // dbname=x"), as the test script and the benchmarks pass it; the password comes from
    // "password=" or PGPASSWORD. The database is `database` unless dbname names one.
    static ConnectionSettings postgresFromKeywords(const QString& keywords, const QString& database = QStringLiteral("postgres"));
};

} // namespace ravik
