#pragma once
// What differs between the two back ends. Business code never branches on the driver.
#include "core/db/connection_settings.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace ravik {

class Db;

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual QString driverName() const = 0;
    virtual Backend backend() const = 0;
    // Appended to a select that reads a counter row inside a transaction.
    virtual QString rowLockSuffix() const = 0;
    virtual QString beginStatement() const = 0;
    // Keeps other writers of a table out until the transaction ends (empty: the transaction's
    // own write lock does it already).
    virtual QString lockTableStatement(const QString& table) const = 0;
    // Around a copy between two tables of identical column widths: the copied rows passed the same
    // width checks already, so re-checking them is skipped where the back end checks every row
    // (SQLite's CHECK constraints); empty where nothing needs doing.
    virtual QString skipCheckedCopyStatement(bool skip) const = 0;
    // The server's clock, for the login's clock comparison.
    virtual QDateTime serverNow(Db& db) const = 0;

    static std::unique_ptr<Dialect> forBackend(Backend backend);
};

} // namespace ravik
