#pragma once
// Water invoices of unit-collection customers (SKFS 3): one per collection item of the month
// (tsda<m>), numbered from the department counter BMWYFP, and reprinted under new numbers.
#include "printing/charge_row.h"
#include "printing/month_range.h"
#include "printing/water_invoice.h"

#include <QList>
#include <QSet>

namespace ravik {

class Db;

namespace collection {

struct MonthItems {
    int unprinted = 0; // 托收发票未打数
    int total = 0;     // 托收发票总张数
    QList<ChargeRow> rows; // unprinted items by document number
};
MonthItems LoadItems(Db& db, const QString& departmentCode, const DocumentMonth& month);

// Prints the item's invoice under numbers claimed from BMWYFP and stamps them on every item of
// the meter that has no number yet, all or nothing. `stamped` keeps the items this window
// stamped, which still print at their own tick; an item printed by another window meanwhile is
// passed over unprinted (false).
bool PrintInvoice(Db& db, const QString& departmentCode, int month, const ChargeRow& item,
                  const WaterInvoiceOptions& options, QString& box, QSet<qint64>& stamped);

// The printed items of the month range by invoice number (at opening), or of the whole table.
QString ReprintListSql(int month, bool wholeTable);
// The marked printed items of the table, by document number.
QList<ChargeRow> PickedItems(Db& db, const QString& departmentCode, int month);
// Prints the item again under new numbers and stores them on the item (KPBZ 1, mark kept) and
// on the meter's bill row of its department, all or nothing.
void ReprintInvoice(Db& db, const QString& departmentCode, int month, const ChargeRow& item,
                    const WaterInvoiceOptions& options, QString& box);

} // namespace collection
} // namespace ravik
