#pragma once
// Adding a collection outside the month's bookkeeping: the picked bill rows of one payer
// account go onto a new document of the receipt screen's period.
#include "collection/collection_store.h"

#include <vector>

namespace ravik {

class Db;

// The statement and values of the dialog's search over the collection bill rows (SKFS 3 or 4),
// chosen by the text's GBK length; an empty text gives an empty statement (nothing searched).
struct BillSearch {
    QString sql;
    Binds binds;
};
BillSearch collectionBillSearch(const QString& text);
QString collectionBillListQuery(); // every collection bill row, at opening

// Clears the pick of every collection bill row (at opening).
void clearCollectionPicks(Db& db);
// Flips the pick of one bill row (NULL counts as 0) and answers the new mark.
int toggleCollectionPick(Db& db, qint64 billRid);
// Count and summed SSJE of the picked collection rows of every department.
struct PickTotals {
    QString count = QStringLiteral("0");
    QString amount = QStringLiteral("0.00");
};
PickTotals collectionPickTotals(Db& db);

extern const char* const kNothingPickedRefusal;

// A picked row left out because it already stands on an unreturned document (of any period).
struct LeftOutRow {
    QString meter;    // SBBH
    QString document; // the WYDH it stands on
};
// The lines that tell the clerk which picked rows were left out and where they stand.
QString leftOutText(const std::vector<LeftOutRow>& rows);

struct AddedCollection {
    QString number; // the new document's WYDH
    int items = 0;
    std::vector<LeftOutRow> leftOut;
};

// Puts the picked rows of `account` that are due (SSJE > 0, SFBZ 0 or 7) on a new document of
// the period's tables: one transaction, number from the counter under a row lock, the rows
// taken under their locks and the document summing exactly them. A row already on an
// unreturned document of any period is left out and named in the answer, so no payer is
// collected twice. The rows' picks are cleared afterwards, so pressing again cannot put them
// on a second document. Refuses (UserError) when no such row is picked, or when every picked
// row is left out (naming them).
AddedCollection AddCollection(Db& db, const QString& departmentCode, const CollectionPeriod& period,
                              const QString& account, const QDate& today);

} // namespace ravik
