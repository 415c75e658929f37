#pragma once
// Collection receipts of bank-debit customers (SKFS 1) whose debit came back paid (SFBZ 1):
// printed route by route, numbered from BMKKDSP (WSFP, WSPZ 1), and reprinted under new numbers.
#include "core/filter/filter_queries.h"
#include "printing/charge_row.h"
#include "printing/receipts.h"

#include <QList>
#include <QString>

namespace ravik {

class Db;

namespace bank_debit_receipts {

struct RouteRows {
    int unprinted = 0; // 代收票未打数
    int total = 0;     // 代收票总张数
    QList<ChargeRow> rows;
};
// withRows false reads the counts only (a window showing them again after each print).
RouteRows LoadRoute(Db& db, const QString& departmentCode, int route, bool withRows = true);

// Re-reads the host's row under its lock and, while it is still an unprinted paid debit row of
// the route with a surcharge due, marks it with a number claimed from BMKKDSP (WSFP, WSPZ 1),
// commits, then prints the receipt of what the row now holds (a row matching no routine prints
// nothing but is numbered all the same). A row marked meanwhile by another window, or no longer
// on the list, is passed over: false. A number WSFP cannot hold is refused before anything is
// written or printed; a print failing after the commit throws DocumentNotPrinted.
bool PrintRouteReceipt(Db& db, const QString& departmentCode, const ReceiptHost& host, QString& box);

// The printed rows of the route, by position or by receipt number.
PagedListQuery ReprintListSql(bool byReceiptNumber);
// The same for a picked printed row: a new number, its mark cleared, BMKKDSP advanced, committed,
// then printed; false when the row is no longer picked and printed on the route.
bool ReprintRouteReceipt(Db& db, const QString& departmentCode, const ReceiptHost& host, QString& box);

} // namespace bank_debit_receipts
} // namespace ravik
