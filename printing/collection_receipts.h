#pragma once
// Collection receipts of the month's collection items (tsda<m>): the collection customers'
// (TForm114, SKFS 3 and 4) and the VAT customers' (TForm26, SKFS 4), and their reprints
// (TForm115, TForm86), all numbered from the department's one receipt counter BMWYDSP.
#include "core/filter/filter_queries.h"
#include "printing/charge_row.h"
#include "printing/document_numbers.h"
#include "printing/month_range.h"
#include "printing/receipts.h"

#include <QList>
#include <QSet>

namespace ravik {

class Db;

namespace collection_receipts {

enum class Kind { Collection, Vat };

struct MonthItems {
    int unprinted = 0; // 未打数
    int total = 0;     // 总票数 / 总张数
    QList<ChargeRow> rows;
};
// withRows false reads the counts only (a window showing them again after each print).
MonthItems LoadItems(Db& db, Kind kind, const QString& departmentCode, const DocumentMonth& month, bool withRows = true);

// Re-reads the host's item under its lock and, while it still waits for its receipt in the
// month, stores a number claimed from BMWYDSP on it and on every other item of the meter still
// without one, and commits; the receipt of what the item now holds is returned ready to print.
// Items this window gave their meter's number (kept in `stamped`) still print at their own tick,
// under their own number. An item numbered meanwhile by another window, or no longer on the
// list, is passed over (nullopt). A number WSFP cannot hold is refused before anything is written.
std::optional<NumberedDocument> StampItemReceipt(Db& db, Kind kind, const QString& departmentCode,
                                                 const DocumentMonth& month, const ReceiptHost& host, QString& box,
                                                 QSet<qint64>& stamped);
// StampItemReceipt, then the print; false when passed over. A print failing after the commit
// throws DocumentNotPrinted.
bool PrintItemReceipt(Db& db, Kind kind, const QString& departmentCode, const DocumentMonth& month,
                      const ReceiptHost& host, QString& box, QSet<qint64>& stamped);

// The reprint dialogs' list at opening and the picked items.
PagedListQuery ReprintListSql(Kind kind, int month);
QList<ChargeRow> PickedItems(Db& db, Kind kind, const QString& departmentCode, int month);
// Re-reads the picked item under its lock and, while it is still picked and numbered, stores an
// eight-digit number from BMWYDSP on it (mark cleared) and on the meter's bill row of its office,
// and commits. Both kinds draw from BMWYDSP, the counter of the batch windows, so no window
// hands out a receipt number another has printed; VAT numbers start above the settings row
// 卫生编号 the reprint used to count in.
std::optional<NumberedDocument> StampReprintReceipt(Db& db, Kind kind, const QString& departmentCode, int month,
                                                    const ReceiptHost& host, QString& box);
// StampReprintReceipt, then the print; false when passed over.
bool ReprintItemReceipt(Db& db, Kind kind, const QString& departmentCode, int month, const ReceiptHost& host,
                        QString& box);

} // namespace collection_receipts
} // namespace ravik
