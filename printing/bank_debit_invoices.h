#pragma once
// Water invoices of bank-debit customers (SKFS 1) whose debit came back paid (SFBZ 1): printed
// route by route, numbered from the department counter BMKKFP, and reprinted under new numbers.
#include "core/filter/filter_queries.h"
#include "printing/charge_row.h"
#include "printing/water_invoice.h"

#include <QList>
#include <QString>

namespace ravik {

class Db;

namespace bank_debit {

// The route a route window opens on: the department's lowest route, or 1 when it has no bill
// rows or its lowest route is empty (an empty route sorts first).
int OpeningRoute(Db& db, const QString& departmentCode);

struct RouteRows {
    int unprinted = 0; // 划款发票未打数
    int total = 0;     // 划款发票总张数
    QList<ChargeRow> rows; // the unprinted rows, by position in the route
};
// withRows false reads the counts only (a window showing them again after each print).
RouteRows LoadRoute(Db& db, const QString& departmentCode, int route, bool withRows = true);

// Re-reads the listed row under its lock and, while it is still an unprinted paid debit row of
// the route, stores numbers claimed from BMKKFP on it (FPBH, KPBZ 1), commits and prints what
// the row now holds. A row printed meanwhile by another window, or no longer on the list, is
// passed over unprinted: false. A print failing after the commit throws DocumentNotPrinted.
bool PrintInvoice(Db& db, const QString& departmentCode, const ChargeRow& row, const WaterInvoiceOptions& options,
                  QString& box);

// The rows already printed on the route, by position or by invoice number.
PagedListQuery ReprintListSql(bool byInvoiceNumber);
// The same for a picked row printed before: new numbers in FPBH, mark cleared, BMKKFP advanced,
// committed, then printed. A row no longer picked, printed and paid on the route: false.
bool ReprintInvoice(Db& db, const QString& departmentCode, const ChargeRow& row, const WaterInvoiceOptions& options,
                    QString& box);

} // namespace bank_debit
} // namespace ravik
