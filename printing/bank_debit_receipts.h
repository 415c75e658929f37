#pragma once
// Collection receipts of bank-debit customers (SKFS 1) whose debit came back paid (SFBZ 1):
// printed route by route, numbered from BMKKDSP (WSFP, WSPZ 1), and reprinted under new numbers.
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
RouteRows LoadRoute(Db& db, const QString& departmentCode, int route);

// Prints the host's row's receipt (a row matching no routine prints nothing but is numbered
// all the same) under a number claimed from BMKKDSP and marks the row, all or nothing. A row
// marked meanwhile by another window is passed over: false.
bool PrintRouteReceipt(Db& db, const QString& departmentCode, const ReceiptHost& host, QString& box);

// The printed rows of the route, by position or by receipt number.
QString ReprintListSql(bool byReceiptNumber);
// Prints the picked row again under a new number, clears its mark and advances BMKKDSP.
void ReprintRouteReceipt(Db& db, const QString& departmentCode, const ReceiptHost& host, QString& box);

} // namespace bank_debit_receipts
} // namespace ravik
