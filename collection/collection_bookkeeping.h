#pragma once
// The month's collection bookkeeping: late fees on last month's unreturned items, one document
// per payer account and bank over the collection bill rows with an amount due, last month's
// unreturned items carried over, and VAT-invoice items counted as one enclosure.
#include "collection/collection_store.h"

#include <QDate>
#include <functional>

namespace ravik {

class Db;

// The abnormal readings that stop the bookkeeping until they are reviewed (all departments).
QString abnormalReadingsQuery();
int abnormalReadingCount(Db& db);
// "强制跳过此户": marks the bill row as reviewed so it leaves the list.
void skipAbnormalReading(Db& db, qint64 billRid);

struct BookkeepingResult {
    int documents = 0;   // documents written to wyda<M>
    int continued = 0;   // of which continue last month's unreturned document
    int items = 0;       // items built from bill rows
    int carried = 0;     // items carried from last month
    int leftOnDocuments = 0; // bill rows left out: they stand on a document still out at the bank
};

extern const char* const kAbnormalReadingsRefusal;  // "有异常表或换表未处理完！不能做账！"
extern const char* const kAlreadyReceiptedRefusal; // a second run would delete receipted or printed documents

// The numbers of the documents of the month of `today` that a run would delete and build
// again (those of an earlier run, or added since), in table order; empty before the first run.
QStringList documentsToRebuild(Db& db, const QDate& today);

// Runs the bookkeeping of the month of `today` for the department's document counter, as one
// transaction that first locks the month's document table, so two runs never interleave.
// Refuses (UserError) while abnormal readings are unreviewed, and while the documents or items
// it would delete have been receipted or printed. progress gets the gauge value as the work goes:
// it only rises, stays below 100 while anything is left, and is 100 once the run is saved;
// saving is called just before the commit, which gives the window no moment.
// A second run of the month gives the same result as one: the late fees and overdue months of
// last month's unreturned items are counted once per month, and each payer account and bank
// gets again the number the earlier run gave it, and each item its column values. The bill rows
// of a document are locked before it is built, and the document sums exactly the rows it
// carries. A bill row on a document still out at the bank (of any period, one the run does not
// build again) stays there and is counted in leftOnDocuments.
BookkeepingResult RunCollectionBookkeeping(Db& db, const QString& departmentCode, const QDate& today,
                                           const std::function<void(int)>& progress = {},
                                           const std::function<void()>& saving = {});

// The late fee an unreturned item adds to its bill row: ZNJ + SSSL x SFDJ x 0.0003 x 15, as "0.00".
double collectionLateFee(double itemZnj, double itemSssl, double itemSfdj);

} // namespace ravik
