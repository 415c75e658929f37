#pragma once
// Bank return files: each bank's answer to a debit file, read line by line by byte position into
// the work table zhsj, then posted: a debited row of state 6 (sent) becomes paid by bank
// (SFBZ 1, ZZBZ "V", SFRQ today) with its row in the bank-debit journal yhht<m>; a refused row
// goes back to unpaid (SFBZ 0, ZZBZ "X").
#include "collection/debit_files.h"
#include "core/text/money.h"

#include <QByteArray>
#include <QDate>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace ravik {

class Db;

struct ReturnRow {
    QString yhzh;
    Money ssje;
    QString sbbh;
    QString zzbz; // "1" debited, "0" not; construction bank also "2" (closed) and "3" (other)
    QString khmc;
    QVariant xlbh; // postal, BOC and ABC files only
    int line = 0;  // the line of the file it was read from (0: not read from a file)
};

// The readers, one per format (the construction bank's success-only file too). Blank lines are
// passed over. Every other line is checked field by field against its layout (the fixed layouts
// also for their length; results must be one of the layout's values); the first bad line throws
// UserError naming the line and what is wrong, so a damaged file is refused whole.
QList<ReturnRow> ParseReturnFile(DebitFormat format, const QByteArray& content);
QList<ReturnRow> ParseCcbSuccessFile(const QByteArray& content);

// Copies a chosen return file into the folder "fk" of the program folder (an older copy of the
// name is replaced) and answers the copy's path. keepFolders keeps the file's folders below
// "fk" (the construction bank's success-only file). The copy always stays inside "fk".
QString CopyReturnFile(const QString& source, bool keepFolders);

// Empties zhsj and stores the rows (one transaction).
void StoreReturnRows(Db& db, const QList<ReturnRow>& rows);

struct ReturnTotals {
    int count = 0;
    Money sum;
    int debited = 0;
    Money debitedSum;
};
ReturnTotals TotalsOf(const QList<ReturnRow>& rows);

enum class PostingKind {
    Standard,    // postal, BOC, ICBC, coop, ABC: bank-debit rows of the department
    Ccb,         // construction bank: reasons in BEZU, CPH cleared
    CcbSuccess,  // construction bank's success-only file: rows of bank 110 in any department, no amount check
};

struct PostingContext {
    QString departmentCode;
    QString receivingBank; // the chosen bank's ZRYH for the journal's KHYH
    QDate today;
    int journalMonth = 1;  // yhht<m>: the month when the window was opened
    // Asked when the return's lines are those of a return already posted onto an older file and
    // also fit a newer file still at the bank (a row refused again after it was sent anew): true
    // when the clerk says it is the bank's answer to the newer file. Without it, the older is taken.
    std::function<bool(const QString& postedBefore, const QString& newer)> isReturnOfNewer;
};

struct PostingResult {
    int paid = 0;
    int refused = 0;
    QStringList skipped;      // meter numbers found but no longer waiting for the bank
    QStringList inOtherFile;  // meter numbers waiting for the bank, but sent in a file this return does not answer
    QStringList notOurs;      // "第6行 000106": a meter of another department, payment method or bank
    QStringList unknownMeters; // "第7行 000999": no bill row has the meter
    QString answeredFile;     // the file(s) the return answers, as the database records them; empty when unknown
    QString mismatch;         // the meter whose amount differed; the posting stopped there
};

// A return's lines as one text digest, the same whatever their order.
QString ReturnDigest(const QList<ReturnRow>& rows);

// The run of debit files a return answers. Only the lines of bill rows the posting looks at
// count. A run fits when its files hold every such line (meter and amount as sent). Of several
// runs that fit (rows refused and sent again at the same amounts), the one this same return was
// posted onto before is taken first (unless the context's question says the return is the
// newer run's answer), else the one holding most of the return's rows out at the bank, else
// the newest. 0 when none of the lines is of a row any recorded file holds (a file written
// before the database kept its files). Throws UserError naming the lines when the return fits
// no run and is not such an older file either (amounts edited, lines of two files). `names`
// gets the run's files as the clerk is told them.
qint64 RunAnsweredBy(Db& db, const QList<ReturnRow>& rows, PostingKind kind, const PostingContext& context, QString* names = nullptr);

// Posts the rows in order. Refuses the whole return, posting nothing, when one meter has a debit
// and a refusal in it, or when it fits no file (RunAnsweredBy). Each row and its journal row are
// one transaction that holds the bill row under a lock and re-checks that it is still waiting
// for the bank (SFBZ 6), so posting a file twice, or on two workstations at once, pays nothing
// twice. A row is posted only when the file it was sent in last belongs to the run the return
// answers (for a file from before the record: when no recorded file holds it); a row waiting
// for the bank in another file is passed over and named (an old return posted again must not
// unpay or pay a row that is out at the bank in a newer file). Lines of no bill row of the
// posting are named too.
PostingResult PostBankReturn(Db& db, const QList<ReturnRow>& rows, PostingKind kind, const PostingContext& context);

} // namespace ravik
