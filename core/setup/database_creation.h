#pragma once
// Creating the system's database on the database server named in the set-up form.
#include "core/db/connection_settings.h"

#include <QString>

namespace ravik {

// The file layout the database was created with on the original server. The PostgreSQL server
// places its files itself, so these stay settings only; they are kept so the layout is known.
struct DatabaseFileLayout {
    QString dataName = QStringLiteral("ryxo_Data");
    QString dataPath = QStringLiteral("D:\\data\\ryxo_Data.MDF");
    int dataSizeKb = 13184;     // maximum size unlimited
    QString dataGrowth = QStringLiteral("10%");
    QString logName = QStringLiteral("ryxo_Log");
    QString logPath = QStringLiteral("D:\\data\\ryxo_Log.LDF");
    int logSizeKb = 1024;       // maximum size unlimited
    QString logGrowth = QStringLiteral("20%");
    QString collation = QStringLiteral("Chinese_PRC_CI_AS"); // stands as LC_COLLATE 'C' here
};

// The pause after the creation statement before the schema runs.
inline constexpr int kDatabaseSettleMs = 5000;

// The server connection from the form's boxes: server name or address (a "host:port" names
// another port), login and password, through the driver's setters; the server's maintenance
// database "postgres" is current, since the login names none.
ConnectionSettings serverSettings(const QString& server, const QString& user, const QString& password);

// Connects to the server, creates the database `name` (UTF8, collation and character class "C",
// so text order equals SQLite's), waits settleMs, then builds every table and seed row in it.
// Stops at the failing step with the database's message (the password never appears in it):
// a database that already exists fails at the creation statement and runs no schema; a
// failing schema leaves the database created and empty.
void createSystemDatabase(const ConnectionSettings& server, const QString& name = QStringLiteral("ryxo"),
                          int settleMs = kDatabaseSettleMs);

} // namespace ravik
