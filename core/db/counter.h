#pragma once
// Running numbers kept as decimal texts in a counter row (the document and meter numbers of a
// department's BMJL row, counters in base). A number is read and advanced in one transaction
// under a row lock, so two workstations never take the same number.
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

namespace ravik {

class Db;

// Which row and column hold the counter. Table and column names come from the code, never from
// input; the row is the first (lowest rid) row matching every condition.
struct CounterRow {
    QString table;
    QString numberColumn;
    QList<std::pair<QString, QVariant>> match; // column = value, all must hold
};

// The counter `column` of the department's operating-office row of BMJL (BMDM = code,
// BMSM = "营业"), the row every document window draws its numbers from.
CounterRow departmentCounter(const QString& departmentCode, const QString& column);

struct TakenNumbers {
    qint64 first = 0; // the number the counter held
    qint64 next = 0;  // what was written back: first + count
};

// Takes `count` consecutive numbers (count >= 1): reads the counter under a row lock, writes
// back first + count as plain decimal text without leading zeros ("0001234" taken once leaves
// "1235"). A NULL or empty counter counts as 0. Joins the caller's transaction when one is open
// (so the numbers go back with a failed payment), otherwise commits its own. No matching row
// gives nullopt and writes nothing. A counter text that is not a whole number throws UserError.
std::optional<TakenNumbers> takeNextNumbers(Db& db, const CounterRow& row, int count = 1);

// One number as document text: left-filled with "0" to at least `width` characters (a longer
// number stays whole); empty when no row matches.
QString takeNextNumber(Db& db, const CounterRow& row, int width = 0);

} // namespace ravik
