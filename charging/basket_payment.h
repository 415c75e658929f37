#pragma once
// One payment for every account in a counter station's basket: each basket row is paid like a
// single account (invoice always printed), in a transaction of its own that also advances the
// station's counters and removes the row from the basket, so a failure midway leaves the rows
// before it paid and numbered and the failing row untouched.
//
// The basket may have been filled days ago, and another workstation may pay the same accounts:
// each row is read again under its lock and put through the single payment's checks (the
// payability check, paid today, the amount the basket shows). A row that fails them is passed
// over, stays in the basket, and the clerk is told which and why.
#include "charging/counter_station.h"
#include "core/text/money.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace ravik {

class Db;

struct BasketPaymentInput {
    QString tendered;      // 客支金额
    QString basketTotal;   // the counter screen's 金额 (Label5)
    QString paymentKind;
    QString invoiceBox, receiptBox;
    QDate businessDate;
    int invoicePrinter = 0, receiptPrinter = 0;
    CounterStation station;
    QString departmentCode, operatorName, operatorCode;
    QDateTime now;
};

struct BasketPaymentResult {
    int paid = 0;
    int passedOver = 0;       // basket rows not paid: no bill row, or no longer payable
    QStringList passedOverReasons; // one line per row passed over: "水表100001：该用户已收费！"
    QString lastMeter;        // the meter of the last row paid
    QString nextInvoiceNo, nextReceiptNo;
    QString error;            // what stopped the loop, if anything
};

// The change for a tendered text against the basket's total, or nullopt when it does not cover it.
std::optional<Money> BasketChange(const QString& basketTotal, const QString& tendered);
// Throws UserError ("金额不足！", a number box, a template or a printer) before anything is written;
// a failure inside the loop ends it and is returned in `error`.
BasketPaymentResult PayBasket(Db& db, const BasketPaymentInput& input);
// What the clerk is told about the rows passed over and the error, in one message; empty when
// every row was paid.
QString BasketPaymentReport(const BasketPaymentResult& result);

} // namespace ravik
