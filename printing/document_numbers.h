#pragma once
// Document numbers of the print windows: the number box texts ("0001234"), and the counters in
// the department's BMJL row that they come from and go back to.
//
// Every printed document takes its number through ClaimDocumentNumbers inside the transaction
// that marks its row: under the counter's row lock the number is the larger of the window's box
// and the stored counter, and the counter is advanced past it. Two windows of one department,
// on one workstation or on two, therefore never print the same number, and a box written back
// later (WriteBackCounter) can never move a counter below what was already issued.
//
// Numbers first, paper second: the number is claimed, stored on the row and committed before
// the sheet goes to the printer (StampNumbered, then PrintNumbered). A printed number is thus
// always on its row and never handed back; a print that fails after the commit keeps its number.
#include "core/db/counter.h"
#include "core/util/user_error.h"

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

// A committed document: the number text stored on its row and the prepared sheets.
struct NumberedDocument {
    QString numbers;             // "0000041" or "0000041;0000042"
    std::function<void()> print; // prints the prepared sheets
};

// A print that failed after its numbers were committed: the numbers stay on the row and are
// not used again. The message names them, so the clerk can reprint the document.
class DocumentNotPrinted : public UserError {
public:
    DocumentNotPrinted(const QString& numbers, const QString& reason);
    const QString& numbers() const { return numbers_; }

private:
    QString numbers_;
};

// One numbered document, written before it is printed. `stamp` runs in one transaction: it
// re-reads its row under the row lock (nullopt: the row no longer qualifies and is passed over),
// claims its numbers with ClaimDocumentNumbers, prepares the document and stores the numbers;
// then the transaction commits. A pass-over or any error rolls everything back and gives the box
// its old text back (nothing was printed, so no printed number goes back); errors are thrown on.
std::optional<NumberedDocument> StampNumbered(Db& db, QString& box,
                                              const std::function<std::optional<NumberedDocument>()>& stamp);
// Prints a committed document; a failure throws DocumentNotPrinted.
void PrintNumbered(const NumberedDocument& document);
// StampNumbered, then PrintNumbered. False when the row was passed over.
bool RunNumbered(Db& db, QString& box, const std::function<std::optional<NumberedDocument>()>& stamp);

// A stamp that changed no row (the row changed under it) refuses: the transaction rolls back.
void RequireStamped(int rowsAffected, const QString& numbers);
// A number text the column cannot hold is refused before anything is written or printed.
void RequireNumberFits(const QString& table, const QString& column, const QString& numbers);

} // namespace ravik
