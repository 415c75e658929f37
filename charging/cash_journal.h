#pragma once
// The cash journal xjk<m>: one row per paid bill row, in the table of the business date's month.
#include "printing/charge_row.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace ravik {

class Db;

struct CashRecord {
    ChargeRow bill;          // the bill row paid; NULL columns stay NULL
    QDate businessDate;      // names the table and is SFRQ
    QTime paidAt;            // SFSJ
    QString invoiceNumbers;  // FPBH: "0000123", or "0000123;0000124" for an invoice in parts
    QString receiptNumber;   // WSFP when the nine surcharge terms do not sum to zero, padded to 7
    bool cheque = false;     // ZFFS 1
    QString operatorName;    // SKY
    QString stationNo;       // SZCZ
    QString cashBankCode;    // ZRYH
    QString departmentCode;  // BMDM
};

// The nine surcharge terms of a bill row: WSF + WSQF + AQF + AQQF + WSCLF + WSCQF + WSZNJ + AQZNJ
// + WSCZNJ, summed as floating values and read as a four-decimal amount.
bool HasSurcharges(const ChargeRow& bill);

// Appends the row; joins the caller's transaction. Throws DbError.
void AppendCashRecord(Db& db, const CashRecord& record);

} // namespace ravik
