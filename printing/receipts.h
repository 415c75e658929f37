#pragma once
// The collection receipt ("报表/代收票.FR3") for the surcharges collected with the water charge:
// sanitation ("卫生清洁费"), security ("治安联防费") and sewage treatment ("污水处理费"). The
// window that prints it is its ReceiptHost; the routine is chosen by which surcharges are due.
#include "core/text/money.h"
#include "printing/charge_row.h"

#include <QDate>
#include <QString>
#include <memory>

namespace ravik {

class Report;

class ReceiptHost {
public:
    virtual ~ReceiptHost() = default;
    virtual QDate receiptDate() const = 0;       // its year, month and day are printed
    virtual ChargeRow receiptRow() const = 0;    // the host's current row
    // The department's enquiry phone BMDSDH<k>, stored by the department editor as 1 sewage,
    // 2 sanitation, 3 security; each is printed under the fee it was stored for.
    virtual QString receiptPhone(int k) const = 0;
    virtual QString receiptOperatorCode() const = 0;
    // Collection items print their document number (WYDH) instead of the customer number.
    virtual bool receiptForCollectionItem() const = 0;
    // The receipt printer's index in the program's list; -1 prints on the current printer.
    virtual int receiptPrinterIndex() const { return -1; }
    // The one-fee sanitation row prints the number of monthly fees instead of the volume.
    virtual bool receiptSanitationMonths() const { return false; }
};

// The amounts due of the three surcharges (current + arrears) and their late fees.
struct ReceiptFees {
    Money sanitation, security, sewage;
    Money sanitationLateFee, securityLateFee, sewageLateFee;
    static ReceiptFees of(const ChargeRow& row);
    bool anyDue() const { return sanitation > Money() || security > Money() || sewage > Money(); }
};

enum class ReceiptKind { None, OneFee, TwoFee, ThreeFee, NegativeSewage };

// Which routine a row gets. A negative sewage sum gets the negative receipt only where the host
// offers it (the single-account cash dialog); otherwise, like a row with nothing due, none.
ReceiptKind ChooseReceipt(const ReceiptFees& fees, bool negativeSewageReceipt = false);

// Each prints at most one receipt on the host's row and neither moves the row nor writes to
// the database. A missing template or object, or a printer index outside the list throws
// UserError before printing. A sanitation row without a monthly fee prints its receipt with the
// month figure left empty (there is nothing to count the months by).
void PrintOneFeeReceipt(const ReceiptHost& host);
void PrintTwoFeeReceipt(const ReceiptHost& host);
void PrintThreeFeeReceipt(const ReceiptHost& host);
void PrintNegativeSewageReceipt(const ReceiptHost& host);

// A receipt chosen for a row, filled and checked, not yet printed (a row given no routine, or
// whose routine prints nothing, holds no sheet).
class PreparedReceipt {
public:
    PreparedReceipt(ReceiptKind kind, std::unique_ptr<Report> sheet, int printerIndex);
    PreparedReceipt(PreparedReceipt&&) noexcept;
    ~PreparedReceipt();
    ReceiptKind kind() const { return kind_; }
    bool hasSheet() const { return sheet_ != nullptr; }
    void print();

private:
    ReceiptKind kind_;
    std::unique_ptr<Report> sheet_;
    int printerIndex_;
};
PreparedReceipt PrepareReceipt(const ReceiptHost& host, bool negativeSewageReceipt = false);

// Chooses and prints; returns what was chosen (None prints nothing).
ReceiptKind PrintReceipt(const ReceiptHost& host, bool negativeSewageReceipt = false);

// A host as it is, but on another row: the row as re-read at print time.
class ReceiptHostOnRow : public ReceiptHost {
public:
    ReceiptHostOnRow(const ReceiptHost& host, ChargeRow row) : host_(host), row_(std::move(row)) {}
    QDate receiptDate() const override { return host_.receiptDate(); }
    ChargeRow receiptRow() const override { return row_; }
    QString receiptPhone(int k) const override { return host_.receiptPhone(k); }
    QString receiptOperatorCode() const override { return host_.receiptOperatorCode(); }
    bool receiptForCollectionItem() const override { return host_.receiptForCollectionItem(); }
    int receiptPrinterIndex() const override { return host_.receiptPrinterIndex(); }
    bool receiptSanitationMonths() const override { return host_.receiptSanitationMonths(); }

private:
    const ReceiptHost& host_;
    ChargeRow row_;
};

} // namespace ravik
