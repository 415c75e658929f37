#pragma once
// Collection receipts of the month's collection items (tsda<m>): the collection customers'
// (TForm114, SKFS 3 and 4) and the VAT customers' (TForm26, SKFS 4), numbered from the shared
// counter BMWYDSP, and their reprints (TForm115, TForm86).
#include "printing/charge_row.h"
#include "printing/month_range.h"
#include "printing/receipts.h"

#include <QList>
#include <QSet>

namespace ravik {

class Db;
struct CounterRow;

namespace collection_receipts {

enum class Kind { Collection, Vat };

struct MonthItems {
    int unprinted = 0; // 未打数
    int total = 0;     // 总票数 / 总张数
    QList<ChargeRow> rows;
};
MonthItems LoadItems(Db& db, Kind kind, const QString& departmentCode, const DocumentMonth& month);

// Prints the host's item's receipt under a number claimed from BMWYDSP and stamps it on every
// item of the meter still without one, all or nothing. Items this window stamped print at their
// own tick as before; an item numbered meanwhile by another window is passed over (false).
bool PrintItemReceipt(Db& db, Kind kind, const QString& departmentCode, int month, const ReceiptHost& host,
                      QString& box, QSet<qint64>& stamped);

// The reprint dialogs' list at opening and the picked items.
QString ReprintListSql(Kind kind, int month);
QList<ChargeRow> PickedItems(Db& db, Kind kind, const QString& departmentCode, int month);
// The counter a reprint draws from: BMWYDSP for collection items; the settings row "卫生编号"
// (appended when missing) for VAT items.
CounterRow ReprintCounter(Db& db, Kind kind, const QString& departmentCode);
// Prints the picked item again under an eight-digit number, stores it on the item (mark
// cleared) and on the meter's bill row of its office, and advances the counter; all or nothing.
void ReprintItemReceipt(Db& db, Kind kind, const QString& departmentCode, int month, const ReceiptHost& host,
                        QString& box);

} // namespace collection_receipts
} // namespace ravik
