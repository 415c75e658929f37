#pragma once
// What differs between the two back ends. Business code never branches on the driver.
#include "core/db/connection_settings.h"

#include <QVariantMap>

#include <QDateTime>
#include <QString>
#include <memory>

namespace ravik {

class Db;
using Binds = QVariantMap; // {":a", value}

// The range index of the text index over the department and the customer number: the sign that
// a database's text index has today's shape.
inline constexpr const char* kTextIndexMarker = "sf_text_bmdm_yhbh";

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
    // Taken before a transaction changes single rows of a table that a long run elsewhere may
    // lock whole: waits for such a run instead of meeting it in a deadlock on the rows, and keeps
    // no other row writer out (empty: the transaction's own write lock does it already).
    virtual QString rowWritesLockStatement(const QString& table) const = 0;
    // Serialises the runs of one named thing (binds :name) until the transaction ends, keeping
    // every table open to other writers (empty: the transaction's own write lock does it).
    virtual QString namedLockStatement() const = 0;
    // Around a copy between two tables of identical column widths: the copied rows passed the same
    // width checks already, so re-checking them is skipped where the back end checks every row
    // (SQLite's CHECK constraints); empty where nothing needs doing.
    virtual QString skipCheckedCopyStatement(bool skip) const = 0;
    // The server's clock, for the login's clock comparison.
    virtual QDateTime serverNow(Db& db) const = 0;
    // One row with 1 when a table of that name exists, for adding what an older database lacks.
    virtual QString tableExistsQuery() const = 0; // binds :name
    // The same for an index.
    virtual QString indexExistsQuery() const = 0; // binds :name
    // One row with the declared width of a text column (varchar(30) gives 30), for widening what
    // an older database keeps narrower.
    virtual QString columnWidthQuery() const = 0; // binds :table, :column

    // Text search in the bill rows (sf) through a trigram index, named sf_text on both back ends,
    // and the beginnings of some columns by range within a department.
    // The statements that create it over the given sf columns (the beginning ones also in text
    // order), keep it in step with every insert, delete and change of those columns and of the
    // department through triggers, and fill it from the rows present. Bulk updates of other
    // columns cost nothing. Its range index over the department and the first beginning column
    // is named kTextIndexMarker: a database without it has a text index of an older shape.
    // The columns come in groups that may each have an index of their own.
    virtual QStringList textIndexStatements(const QList<QStringList>& columnGroups, const QStringList& beginningColumns) const = 0;
    // The tables textIndexStatements makes: a database without one of them has a text index of
    // an older shape.
    virtual QStringList textIndexTables() const = 0;
    // The statements that remove every part of a text index of any earlier shape, so that
    // textIndexStatements can make it again.
    virtual QStringList dropTextIndexStatements(const QStringList& beginningColumns) const = 0;
    // A select of one column, rid: the bill rows where one of `columns` may match the LIKE
    // pattern, letter case aside, with what it binds put under `placeholder`. It may list rows
    // that do not match and never leaves one out. The pattern must hold three characters in a
    // row other than %, _ and \: the runs of such characters are what is looked up. With a
    // `department` placeholder (bound by the caller) it may also leave out other departments'
    // rows; empty: every department.
    virtual QString textCandidates(const QStringList& columns, const QString& pattern, const QString& placeholder,
                                   const QString& department, Binds& binds) const = 0;
    // A select of one column, rid: the bill rows of the department bound to `department` whose
    // lower-case `column` (a beginning column) lies from the text bound to `from` up to, not
    // including, the one bound to `below`.
    virtual QString textRangeCandidates(const QString& column, const QString& department, const QString& from,
                                        const QString& below) const = 0;
    // "select … from … where" reading the bill rows whose rid the given select lists, each by
    // its key: conditions follow with "and", and the key is sf.rid in an order by.
    virtual QString billRowsByKeys(const QString& keys) const = 0;

    static std::unique_ptr<Dialect> forBackend(Backend backend);
};

} // namespace ravik
