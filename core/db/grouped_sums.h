#pragma once
// Sums per group in one pass over a table's rows: what
//
//   select <k1>, <k2>, sum(<e1>), round(sum(<e2>),2), sum(case when <c3> then <e3> end), ...
//   from <table> where <where> group by <k1>, <k2>
//
// returns, group for group and to the last bit, on either back end. The server runs that
// statement. SQLite would sort every row by its group first; here each row is added into its
// group as the table is read, in table order, which is the order the grouped select adds a
// group's rows in when no index orders the rows by the keys, and the sums are finished as
// SQLite's sum() and round() finish them. Keys compare as SQLite's grouping compares them
// (binary texts; 2 and 2.0 are one key).
#include "core/db/db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ravik {

struct GroupedSum {
    QString expression;
    bool cents = false; // round(sum(e),2)
    QString when{};     // only the rows where this holds; empty: every row
};

struct SummedGroup {
    QVariantList keys; // a Null key for rows whose key expression is Null
    QVariantList sums; // one per GroupedSum; Null where no row of the group had a value
};

// The groups in the order the grouped select hands them over: by key on SQLite, the server's own
// otherwise. `where` may be empty (every row).
QList<SummedGroup> SumGroups(Db& db, const QStringList& keys, const QList<GroupedSum>& sums, const QString& table,
                             const QString& where, const Binds& binds);

} // namespace ravik
