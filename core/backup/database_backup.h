#pragma once
// Backing one database up into one file: SQLite through VACUUM INTO (a consistent copy while
// other windows write), PostgreSQL through pg_dump with the password in the child's environment.
#include "core/db/connection_settings.h"

#include <QString>
#include <functional>
#include <memory>

namespace ravik {

using BackupProgress = std::function<void(int percent)>;

class DatabaseBackup {
public:
    virtual ~DatabaseBackup() = default;
    // Writes a complete backup of the database into file (which must not exist yet).
    // Throws UserError with the back end's message on failure.
    virtual void backup(const QString& database, const QString& file, const BackupProgress& progress) = 0;
};

// For the connection's back end. For SQLite the database name is ignored: the connection's file is copied.
std::unique_ptr<DatabaseBackup> makeDatabaseBackup(const ConnectionSettings& connection);

} // namespace ravik
