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

// Appends the row; joins the caller's transaction. Returns the new row's rid. Throws DbError.
qint64 AppendCashRecord(Db& db, const CashRecord& record);

// Each counter station numbers its invoices from a counter of its own, so two stations of a
// department can reach the same number, and a number typed into a journal row (the cash report)
// can be one the station reaches later. Refuses (UserError naming the number and who holds it:
// the station, or the row of no station) an invoice number that a row of the department already
// carries in the journal of the business date's month, whatever its station. A row of this
// station that carries the payment's first number alone is no obstacle: the station's payments
// without a printed invoice record the number the station issues next and leave the counter
// there, so its next printed payment issues that number. Run inside the payment's transaction
// after its numbers were claimed: the claim holds the department row's lock, so a second
// station's check waits for the first station's row and sees it.
void CheckInvoiceNumbersUnused(Db& db, const QStringList& numbers, const QDate& businessDate,
                               const QString& departmentCode, const QString& stationNo);
// The same for a collection receipt number (journal column WSFP), which each station also numbers
// from a counter of its own (a row of this station carrying the number is one the station
// recorded without issuing it).
void CheckReceiptNumberUnused(Db& db, const QString& number, const QDate& businessDate,
                              const QString& departmentCode, const QString& stationNo);

// The row of the journal month table `table`, of the department and of the month of `day` (any
// year when `day` is null), other than `exceptRid`, that carries `number` in `column` (FPBH or
// WSFP, "N" or "N;N+1;…"), cancelled rows included as the payment's check has them, named for the
// clerk ("水表400051的收费记录（2026-05-31，王五）"); empty when none.
QString JournalRowCarrying(Db& db, const QString& table, const QString& column, const QString& number, const QDate& day,
                           const QString& departmentCode, const QVariant& exceptRid);

} // namespace ravik
