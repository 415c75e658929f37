#pragma once
// The state of one counter station (本机号 "一号机" or "二号机"): its document numbers, bank and
// phones from the department's BMJL row, the payability check of a bill row and the basket of
// accounts for a multi-account payment (table1 or table2).
#include "core/text/money.h"
#include "printing/charge_row.h"

#include <QDate>
#include <QString>
#include <array>

namespace ravik {

class Db;

struct CounterStation {
    QString stationNo;    // "1", "2", or empty for any other station name
    QString invoiceNo;    // next invoice number of the station
    QString receiptNo;    // next collection-receipt number
    QString cashBankCode; // BMXJZYYH
    QString deptPhone;    // BMDH
    std::array<QString, 3> collectionPhones; // BMDSDH1..3: sewage, sanitation, security
    bool valid() const { return !stationNo.isEmpty(); }
    QString invoiceColumn() const; // BMFP / BMFP1
    QString receiptColumn() const; // BMXJDSP1 / BMXJDSP2
    QString basketTable() const;   // table1 / table2
};

// "一号机" -> "1", "二号机" -> "2", anything else -> "".
QString StationNoOf(const QString& stationName);
// "1" -> "一号机", "2" -> "二号机", any other number n -> "n号机".
QString StationNameOf(const QString& stationNo);
CounterStation LoadCounterStation(Db& db, const QString& departmentCode, const QString& stationName);
QString StationNameWarning(); // shown once when the station name is neither

// The payability check of a bill row, in its fixed order; empty when it may be paid. A single
// payment also refuses closed accounts (SKFS 11 and 12), which the basket takes.
QString PayabilityMessage(const ChargeRow& bill, bool singlePayment);
// A valid journal row of the meter (and the row's own office) dated today in the journal of the
// opening month: the duplicate-payment check.
bool PaidToday(Db& db, const ChargeRow& bill, int openingMonth, const QDate& today);
QString DuplicatePaymentMessage();
// Both, as the counter screen runs them.
QString CheckPayable(Db& db, const ChargeRow& bill, bool singlePayment, int openingMonth, const QDate& today);

// Basket: adds the bill row (19 columns and the department) unless its meter is already there.
bool AddToBasket(Db& db, const QString& table, const ChargeRow& bill, const QString& departmentCode);
void DeleteBasketRow(Db& db, const QString& table, const QVariant& rid);
struct BasketTotals {
    int count = 0;
    Money sum;
};
BasketTotals CountBasket(Db& db, const QString& table, const QString& departmentCode);

} // namespace ravik
