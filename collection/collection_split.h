#pragma once
// Splitting a collection document: the picked items move to a new document of their own.
#include "collection/collection_store.h"

namespace ravik {

class Db;

// The items of a document (rid order), for the split and edit dialogs.
QString documentItemsQuery(const CollectionPeriod& period, const QString& document, Binds& binds);

// Flips an item's pick ("1" and "0"; NULL counts as "0") and answers the new mark.
QString toggleItemPick(Db& db, const CollectionPeriod& period, qint64 itemRid);

// Count, summed SSSL and summed SSJE of the picked items of a document, as the status bar shows them.
struct ItemPickTotals {
    QString count = QStringLiteral("0");
    QString volume = QStringLiteral("0");
    QString amount = QStringLiteral("0");
};
ItemPickTotals itemPickTotals(Db& db, const CollectionPeriod& period, const QString& document);

struct SplitResult {
    QString number; // the new document's number; empty when nothing was picked
    int items = 0;
};

extern const char* const kSplitReceivedRefusal; // the document came back meanwhile

// Moves the picked items of the document (rid `documentRid` in wyda<m>) to a new document
// numbered from the counter, lowering the old document's count and sums by theirs. One
// transaction; nothing picked writes nothing; a document received meanwhile is refused.
SplitResult SplitCollectionDocument(Db& db, const QString& departmentCode, const CollectionPeriod& period,
                                    qint64 documentRid);

} // namespace ravik
