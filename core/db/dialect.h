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
    // One row with 1 when a table of that name exists, for adding what an older database lacks.
    virtual QString tableExistsQuery() const = 0; // binds :name

    // Text search in the bill rows (sf) through a trigram index, named sf_text on both back ends.
    // The statements that create it over the given sf columns, keep it in step with every insert,
    // delete and change of those columns through triggers, and fill it from the rows present.
    virtual QStringList textIndexStatements(const QStringList& columns) const = 0;
    // A select of one column, rid: the bill rows whose `column` may match the LIKE pattern bound
    // to `placeholder`, letter case aside. It may list rows that do not match, never leaves one
    // out, and only narrows when the pattern holds three characters in a row other than %, _
    // and \.
    virtual QString textCandidates(const QString& column, const QString& placeholder) const = 0;

    static std::unique_ptr<Dialect> forBackend(Backend backend);
};

} // namespace ravik
