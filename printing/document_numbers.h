#pragma once
// Document numbers of the print windows: the number box texts ("0001234"), and the counters in
// the department's BMJL row that they come from and go back to.
//
// Every printed document takes its number through ClaimDocumentNumbers inside the transaction
// that marks its row: under the counter's row lock the number is the larger of the window's box
// and the stored counter, and the counter is advanced past it. Two windows of one department,
// on one workstation or on two, therefore never print the same number, and a box written back
// later (WriteBackCounter) can never move a counter below what was already issued.
#include "core/db/counter.h"

#include <QString>
#include <functional>
#include <optional>

namespace ravik {

class Db;

// A number text left-filled with "0" to at least `width` characters; a longer text stays whole.
QString PadDocumentNumber(const QString& text, int width = 7);

// The value of a number box: a whole number of at most 18 digits, blanks around it allowed.
// nullopt for anything else (empty included).
std::optional<qint64> NumberBoxValue(const QString& text);

// The box after a number was used: the plain decimal text of its value plus 1, without leading
// zeros ("0001234" gives "1235"). Throws UserError when the box holds no number.
QString AdvanceNumberText(const QString& text);

// The message for a box that holds no number.
QString NotANumberMessage();

// One value of the department's BMJL row (BMSM "营业"); nullopt when the department has no such
// row. NULL reads as an empty text.
std::optional<QString> DepartmentValue(Db& db, const QString& departmentCode, const QString& column);

// Claims `count` consecutive numbers for documents about to be printed from the box: first =
// max(box, counter) under the counter's row lock, counter := first + count. When the counter is
// ahead the box is moved to it; otherwise the box text stays as typed (leading zeros too). Joins
// the caller's transaction when one is open, so a failed print gives the numbers back. Throws
// UserError when the box holds no number. Without a counter row the box alone decides.
void ClaimDocumentNumbers(Db& db, const CounterRow& counter, QString& box, int count = 1);

// Writes a window's box back to its counter, but never lower than the value stored (a second
// window may have issued numbers meanwhile). A box without a number writes nothing.
void WriteBackCounter(Db& db, const CounterRow& counter, const QString& box);

// One numbered document, all or nothing: in one transaction, claims `count` numbers into the
// box, runs `work` (which prints and stores the numbers on its row) and commits. When `work`
// answers false (nothing to print after all) or anything fails, the transaction is rolled back
// and the box gets its old text back; errors are thrown on. Returns whether it committed.
bool RunNumbered(Db& db, const CounterRow& counter, QString& box, int count, const std::function<bool()>& work);

} // namespace ravik
