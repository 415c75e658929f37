#pragma once
// The water invoice ("报表/发票.FR3"): one meter's water charge, filled from a charge row and
// printed, split into sheets of at most 10000.00, each with its own number from the window's
// number box. The windows that print it differ only in the few points WaterInvoiceOptions holds.
//
//   WaterInvoiceOptions o = WaterInvoiceOptions::bankDebit(today, phone, route, banks);
//   QString numbers = FillWaterInvoice(row, o, box); // "0000041;0000042", box advanced
#include "core/text/money.h"
#include "printing/charge_row.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravik {

class Db;
class Report;

// BANKCODE: code -> bankname.
using BankNames = QHash<QString, QString>;
BankNames LoadBankNames(Db& db);

struct WaterInvoiceOptions {
    enum class CustomerNo { Print, Clear, Leave };          // memo10
    enum class BankName { ClearThenFill, FillWhenFound, Leave, Clear }; // memo55
    enum class Notice { Usage, CollectionAccount, Empty };         // memo56

    QDate date;              // its year, month and day are printed; its month gives the notice's month
    QString departmentPhone; // memo54
    QString memo47;          // the route (bank debit) or the operator code (collection)
    CustomerNo customerNo = CustomerNo::Print;
    BankName bankName = BankName::ClearThenFill;
    Notice notice = Notice::Usage;
    BankNames banks;
    // Late-fee invoices: the readings and price are cleared, nothing is moved, and this amount
    // is printed on one sheet whatever its size.
    std::optional<Money> lateFeeAmount;
    int printerIndex = -1;        // -1: the current printer
    // The counter's invoice: "违约月份:" in memo11, and the late-fee months' line (memo19,
    // memo11, memo6) emptied when no arrears volume is printed; paper 100 x 100 (tenths of mm).
    bool counterForm = false;
    bool customPaper = false; // 100 x 100 set on the printer before printing
    bool previewSingleSheet = false; // also show a one-sheet invoice in the preview after printing

    // The bank-debit windows: customer number, route, bank name (cleared first in the batch
    // window, only filled when found in the reprint dialog), usage notice.
    static WaterInvoiceOptions bankDebit(const QDate& date, const QString& phone, int route, const BankNames& banks,
                                         bool clearBankFirst = true);
    // The collection windows: operator code, account line; the batch window clears the customer
    // number, the reprint dialog leaves it.
    static WaterInvoiceOptions collection(const QDate& date, const QString& phone, const QString& operatorCode,
                                          const BankNames& banks, bool clearCustomerNo = true);
    // The counter's cash invoice: operator code, no bank name, no notice, the counter form.
    static WaterInvoiceOptions cash(const QDate& date, const QString& phone, const QString& operatorCode,
                                    const BankNames& banks, int printerIndex);
    // The VAT customers' late-fee invoice.
    static WaterInvoiceOptions lateFee(const QDate& date, const QString& phone, const QString& operatorCode,
                                       const BankNames& banks, Money amount);
};

// The water-charge line (memo41): the price as stored and printed (2.345, at least two
// decimals) times the volume, to the cent (2.345 x 10 gives 23.45).
Money WaterChargeLine(const ChargeRow& row);
// The sum of the sheet's lines, each to the cent: the water charge, xfje + xfqf, znj and czf.
Money InvoiceTotal(const ChargeRow& row);
// The sheets of a total: 10000.00 each while more than 10000.00 is left, then the rest.
QList<Money> InvoiceSlices(Money total);
// "此发票为<previous month>月用水,…", or the arrears notice when qfsl > 0.
QString UsageNotice(const ChargeRow& row, const QDate& date);
QString CollectionAccountLine(const ChargeRow& row, const BankNames& banks);
// The capitals of an amount; a negative amount reads "负" and the capitals of its absolute value.
QString SignedChineseCapital(Money amount);

// A water invoice filled from its row and checked, its sheets numbered, not yet printed.
class PreparedInvoice {
public:
    PreparedInvoice(Report report, const WaterInvoiceOptions& options, QList<Money> sheets, QStringList numbers);
    PreparedInvoice(PreparedInvoice&&) noexcept;
    ~PreparedInvoice();
    // InvoiceNumberList: "0000041;0000042;0000043".
    QString numbers() const { return numbers_.join(QLatin1Char(';')); }
    int sheetCount() const { return int(sheets_.size()); }
    // Prints every sheet (then the preview the options ask for).
    void print();

private:
    std::unique_ptr<Report> report_;
    int printerIndex_;
    bool customPaper_;
    bool previewSingleSheet_;
    QList<Money> sheets_;
    QStringList numbers_;
};

// Loads the template, fills it from the row, applies the layout moves and numbers the sheets
// from the box, which is advanced once per sheet; prints nothing. Throws UserError for a missing
// template or object, or a box without a number.
PreparedInvoice PrepareWaterInvoice(const ChargeRow& row, const WaterInvoiceOptions& options, QString& numberBox);

// PrepareWaterInvoice, then prints every sheet; returns InvoiceNumberList.
QString FillWaterInvoice(const ChargeRow& row, const WaterInvoiceOptions& options, QString& numberBox);

// Loads "报表/<name>.FR3"; a missing file throws UserError with the message the windows show.
Report LoadTemplateOrThrow(const QString& name);
// Sets an object's text; a template without the object throws UserError.
void SetTemplateText(Report& report, const QString& object, const QString& text);

} // namespace ravik
