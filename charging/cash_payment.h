#pragma once
// A cash or cheque payment of one bill row at a counter station: the journal row, the bill
// row's marks and the station's next document numbers in one transaction under the counter's
// row lock, then the water invoice and the collection receipt.
//
// Everything that can refuse is checked before the first write (tendered amount, number boxes,
// templates, printer indexes, the row still payable under its row lock); a print that fails
// after the commit is reported and the payment stands.
#include "charging/counter_station.h"
#include "core/util/user_error.h"
#include "printing/charge_row.h"
#include "printing/receipts.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace ravik {

class Db;

struct CashPaymentInput {
    ChargeRow bill;          // the counter screen's current bill row (its rid names the row)
    QString tendered;        // 客支金额
    QString paymentKind;     // "现金收费" or "现金支票" (any other text counts as a cheque in the journal)
    QString invoiceBox;      // 发票编号
    QString receiptBox;      // 代收票号
    QDate businessDate;      // 汇总月份
    bool printInvoice = true;
    bool printReceipt = true;
    QString invoicePrinter;  // index texts into the program's printer list
    QString receiptPrinter;
    CounterStation station;
    QString departmentCode;
    QString operatorName;
    QString operatorCode;
    QDateTime now;           // the computer's date and time at confirmation
};

struct CommittedPayment {
    ChargeRow bill;              // the row as paid (before its marks)
    QString invoiceNumber;       // N, as recorded on the bill row
    QString journalInvoices;     // "N" or "N;N+1;..."
    QString receiptNumber;       // the receipt number used, when a receipt is due
    bool receiptDue = false;     // 打印代收票 ticked and surcharges due: a receipt is printed
    QString nextInvoiceNo;       // the station's numbers after the payment
    QString nextReceiptNo;
};

struct CashPaymentResult {
    CommittedPayment payment;
    QStringList printErrors; // what failed to print after the commit
};

// "金额不足！"
QString InsufficientAmountMessage();
// The amount due of a bill row as the dialog shows it: SSJE through "0.00".
Money AmountDue(const ChargeRow& bill);
// The change for a tendered text, or nullopt when it does not cover the amount due (of the
// bill row, or a sum).
std::optional<Money> ChangeFor(const ChargeRow& bill, const QString& tendered);
std::optional<Money> ChangeFor(Money due, const QString& tendered);
// Why a tendered text does not pay `due`: "金额不足！" for an empty text or one below the amount,
// a message saying it is not a number for any other text; empty when it covers the amount.
QString TenderedRefusal(Money due, const QString& tendered);

// The bill row's amount due changed since the dialog showed it (another workstation changed the
// row): the payment is refused with the new amount; `bill` is the row as it now stands.
class AmountChangedError : public UserError {
public:
    AmountChangedError(const QString& message, const ChargeRow& current)
        : UserError(message), bill(current)
    {
    }
    ChargeRow bill;
};

// The marks a counter payment puts on its bill row.
struct PaidMarks {
    int sfbz = 2;                         // 2 cash, 9 cheque
    QDate paidOn;                         // SFRQ
    QString invoiceNumber;                // FPBH
    std::optional<QString> receiptNumber; // WSFP, when the payment writes it
    int journalMonth = 0;                 // the journal row of the payment: xjk<month>, rid
    qint64 journalRid = 0;
};
// Inside the payment's transaction, after its journal row was appended: keeps what a cancellation
// needs to put the bill row back (zxhy), marks the row paid and, for a meter not read this month
// (BYXD -1), zeroes its amounts. `bill` is the row as read under its lock.
void MarkBillRowPaid(Db& db, const ChargeRow& bill, const PaidMarks& marks);
// The first step of marking a bill row paid, for every writer that pays a row with a cash-journal
// row (the counter, the basket, the unit-payment disk): keeps the row's charge state, payment
// date and document numbers as they stand before the payment, with the journal row that paid it
// (xjk<journalMonth>, journalRid). The cancellation finds the payment by it, puts the row back
// exactly, and sees a later payment of the same row.
void KeepRowForCancellation(Db& db, int journalMonth, qint64 journalRid, const QVariant& billRid);
// The sum of the six surcharge columns a collection receipt is printed for.
Money ReceiptFeeSum(const ChargeRow& bill);

// The collection receipt of a row paid at a counter station.
class CounterReceiptHost : public ReceiptHost {
public:
    CounterReceiptHost(const ChargeRow& row, const QDateTime& now, const CounterStation& station,
                       const QString& operatorCode, int printer)
        : row_(row), now_(now), station_(station), operatorCode_(operatorCode), printer_(printer)
    {
    }
    QDate receiptDate() const override { return now_.date(); }
    ChargeRow receiptRow() const override { return row_; }
    QString receiptPhone(int k) const override { return station_.collectionPhones[size_t(k - 1)]; }
    QString receiptOperatorCode() const override { return operatorCode_; }
    bool receiptForCollectionItem() const override { return false; }
    int receiptPrinterIndex() const override { return printer_; }

private:
    ChargeRow row_;
    QDateTime now_;
    const CounterStation& station_;
    QString operatorCode_;
    int printer_;
};

// Checks the templates and printers the payment will use (throws UserError).
void CheckCashPrinting(const CashPaymentInput& input);
// The transaction alone: validates, re-checks the row under its lock, claims the numbers,
// appends the journal row, marks the bill row and advances BMJL. Throws UserError; then nothing
// was written.
CommittedPayment CommitCashPayment(Db& db, const CashPaymentInput& input);
// Prints the invoice and the receipt of a committed payment; returns the failures.
QStringList PrintCashDocuments(const CashPaymentInput& input, const CommittedPayment& payment);
// All three.
CashPaymentResult PayCash(Db& db, const CashPaymentInput& input);

} // namespace ravik
