#pragma once
// Water invoices of unit-collection customers (SKFS 3): one per collection item of the month
// (tsda<m>), numbered from the department counter BMWYFP, and reprinted under new numbers.
#include "core/filter/filter_queries.h"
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
// withRows false reads the counts only (a window showing them again after each print).
MonthItems LoadItems(Db& db, const QString& departmentCode, const DocumentMonth& month, bool withRows = true);

// Re-reads the listed item under its lock and, while it is still an uninvoiced collection item
// of the month, stores numbers claimed from BMWYFP on it and on every other item of the meter
// that has no number yet, commits, then prints what the item now holds. `stamped` keeps the
// items this window gave a meter's numbers to: they still print at their own tick, under their
// own numbers, which replace the meter's on them. An item printed by another window meanwhile, or
// no longer on the list, is passed over unprinted (false). A print failing after the commit
// throws DocumentNotPrinted.
bool PrintInvoice(Db& db, const QString& departmentCode, const DocumentMonth& month, const ChargeRow& item,
                  const WaterInvoiceOptions& options, QString& box, QSet<qint64>& stamped);

// The printed items of the month range by invoice number (at opening), or of the whole table.
PagedListQuery ReprintListSql(int month, bool wholeTable);
// The marked printed items of the table, by document number.
QList<ChargeRow> PickedItems(Db& db, const QString& departmentCode, int month);
// Stores new numbers on the item, while it is still picked and printed (KPBZ 1, mark kept), and
// on the meter's bill row of its department, commits, then prints it again; false when passed over.
bool ReprintInvoice(Db& db, const QString& departmentCode, int month, const ChargeRow& item,
                    const WaterInvoiceOptions& options, QString& box);

} // namespace collection
} // namespace ravik
