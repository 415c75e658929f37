#pragma once
// A cash or cheque payment of one bill row at a counter station: the journal row, the bill
// row's marks and the station's next document numbers in one transaction under the counter's
// row lock, then the water invoice and the collection receipt.
//
// Everything that can refuse is checked before the first write (tendered amount, number boxes,
// templates, printer indexes, the row still payable under its row lock); a print that fails
// after the commit is reported and the payment stands.
#include "charging/counter_station.h"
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
// The change for a tendered text, or nullopt when it does not cover the amount due (of the
// bill row, or a sum).
std::optional<Money> ChangeFor(const ChargeRow& bill, const QString& tendered);
std::optional<Money> ChangeFor(Money due, const QString& tendered);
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
