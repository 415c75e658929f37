#pragma once
// Water invoices of bank-debit customers (SKFS 1) whose debit came back paid (SFBZ 1): printed
// route by route, numbered from the department counter BMKKFP, and reprinted under new numbers.
#include "printing/charge_row.h"
#include "printing/water_invoice.h"

#include <QList>
#include <QString>

namespace ravik {

class Db;

namespace bank_debit {

QList<int> DepartmentRoutes(Db& db, const QString& departmentCode);

struct RouteRows {
    int unprinted = 0; // 划款发票未打数
    int total = 0;     // 划款发票总张数
    QList<ChargeRow> rows; // the unprinted rows, by position in the route
};
RouteRows LoadRoute(Db& db, const QString& departmentCode, int route);

// Prints the row's invoice under numbers claimed from BMKKFP and stores them on the row
// (FPBH, KPBZ 1), all or nothing. A row printed meanwhile by another window is passed over
// unprinted: false.
bool PrintInvoice(Db& db, const QString& departmentCode, const ChargeRow& row, const WaterInvoiceOptions& options,
                  QString& box);

// The rows already printed on the route, by position or by invoice number.
QString ReprintListSql(bool byInvoiceNumber);
// Prints the row again under new numbers, stores them in FPBH, clears its mark and advances
// BMKKFP, all or nothing.
void ReprintInvoice(Db& db, const QString& departmentCode, const ChargeRow& row, const WaterInvoiceOptions& options,
                    QString& box);

} // namespace bank_debit
} // namespace ravik
