#pragma once
// Runs a benchmark on both back ends: a new SQLite file, and, when a server is named, a new
// PostgreSQL database made for the run with the schema and dropped after it (named with the
// process id, so that runs side by side on one server keep apart).
#include "core/db/connection_settings.h"
#include "core/db/db.h"
#include "core/db/schema.h"
#include "bench/options.h"

#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

namespace ravik::bench {

inline void onEachBackEnd(const QString& name, const QString& pg, bool sqliteOnly,
                          const std::function<void(const char* backEnd, Db& db)>& run)
{
    if (!BenchArgs::postgresOnly() || pg.isEmpty()) {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.sqliteFile = dir.filePath(name + QStringLiteral(".db"));
        Db db(s); // created with the schema
        run("SQLite", db);
    }
    if (sqliteOnly || pg.isEmpty())
        return;
    ConnectionSettings server = ConnectionSettings::postgresFromKeywords(pg);
    server.database = QStringLiteral("postgres");
    const QString database = QStringLiteral("ravik_bench_%1_%2").arg(name).arg(::getpid());
    {
        Db admin(server);
        admin.exec(QStringLiteral("drop database if exists %1").arg(database));
        admin.exec(QStringLiteral("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                       .arg(database));
    }
    {
        ConnectionSettings target = server;
        target.database = database;
        Db db(target);
        createSchema(db);
        run("PostgreSQL", db);
    }
    Db admin(server);
    admin.exec(QStringLiteral("drop database if exists %1").arg(database));
}

} // namespace ravik::bench
