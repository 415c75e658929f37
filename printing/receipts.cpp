#include "printing/receipts.h"

#include "core/report/printers.h"
#include "core/report/report.h"
#include "core/text/chinese_capital.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"
#include "printing/water_invoice.h"

namespace ravik {

namespace {

enum class Fee { Sanitation, Security, Sewage };

struct FeeLine {
    QString name, unit, superscript, quantity, rate;
    Money amount, lateFee;
    QString phone;
};

Money money(const ChargeRow& row, const char* a, const char* b = nullptr)
{
    double v = row.number(QString::fromLatin1(a));
    if (b)
        v += row.number(QString::fromLatin1(b));
    return Money::fromDouble(v, Rounding::HalfAwayFromZero);
}

// The number of monthly sanitation fees charged; empty without a monthly fee to count by.
QString sanitationMonths(const ChargeRow& row, Money sum)
{
    const double rate = row.number("WSFL");
    if (rate == 0)
        return QString();
    return format0(sum.toDouble() / rate);
}

FeeLine line(const ReceiptHost& host, const ChargeRow& row, const ReceiptFees& f, Fee fee, bool monthFigure)
{
    switch (fee) {
    case Fee::Sanitation:
        return {QStringLiteral("卫生清洁费"), QStringLiteral("1"), QStringLiteral(" "),
                monthFigure ? sanitationMonths(row, f.sanitation) : row.plain("SSSL"), format00(row.number("WSFL")),
                f.sanitation, f.sanitationLateFee, QStringLiteral("卫生-") + host.receiptPhone(2)};
    case Fee::Security:
        return {QStringLiteral("治安联防费"), QStringLiteral("1"), QStringLiteral(" "), row.plain("SSSL"),
                format00(row.number("AQFL")), f.security, f.securityLateFee,
                QStringLiteral("治安-") + host.receiptPhone(3)};
    case Fee::Sewage:
        break;
    }
    return {QStringLiteral("污水处理费"), QStringLiteral("M"), QStringLiteral("3"), row.plain("SSSL"),
            format00(row.number("WSCLFL")), f.sewage, f.sewageLateFee, QStringLiteral("污水-") + host.receiptPhone(1)};
}

// The objects of each fee row: number, name, unit, superscript, quantity, rate, amount. The first
// row's number is the template's own "1"; the third row is our template's.
const QStringList kRows[3] = {
    {QString(), "memo2", "memo6", "memo38", "memo3", "memo7", "memo8"},
    {"memo9", "memo11", "memo13", "memo39", "memo15", "memo16", "memo17"},
    {"memo60", "memo61", "memo62", "memo63", "memo64", "memo65", "memo66"},
};

void fillRow(Report& r, int index, const FeeLine* l)
{
    const QStringList& o = kRows[index];
    const QStringList texts = l ? QStringList{QString::number(index + 1), l->name, l->unit, l->superscript,
                                              l->quantity, l->rate, l->amount.format00()}
                                : QStringList(7, QString());
    for (int i = 0; i < 7; ++i) {
        if (o[i].isEmpty())
            continue;
        if (l || index < 2)
            SetTemplateText(r, o[i], texts[i]);
        else
            r.setText(o[i], QString()); // a template without a third row prints one- and two-fee receipts
    }
}

// One capital numeral per box, "分" in memo25, "￥" left of the highest digit (a negative total
// reads "负￥"); totals of 100000.00 and more fill no box.
void fillBoxes(Report& r, Money total)
{
    const Money magnitude = total.isNegative() ? -total : total;
    const QString capitals = AmountToCapitalDigits(magnitude);
    const int n = int(capitals.size() / 2);
    if (n < 3 || n > 7)
        return;
    SetTemplateText(r, QStringLiteral("memo%1").arg(25 - n),
                    total.isNegative() ? QStringLiteral("负￥") : QStringLiteral("￥"));
    for (int k = 1; k <= n; ++k)
        SetTemplateText(r, QStringLiteral("memo%1").arg(25 - n + k), capitals.mid(2 * (k - 1), 1));
}

using Sheet = std::unique_ptr<Report>;

Sheet fillReceipt(const ReceiptHost& host, const QList<FeeLine>& lines)
{
    const int printer = host.receiptPrinterIndex();
    if (printer >= 0 && printer >= PrinterNames().size())
        throw UserError(QStringLiteral("代收票打印机号%1不在打印机列表中，代收票未打印！").arg(printer));
    const ChargeRow row = host.receiptRow();
    auto sheet = std::make_unique<Report>(LoadTemplateOrThrow(QStringLiteral("代收票")));
    Report& r = *sheet;

    const QDate d = host.receiptDate();
    SetTemplateText(r, "memo14", QString::number(d.year()));
    SetTemplateText(r, "memo4", QString::number(d.month()));
    SetTemplateText(r, "memo5", QString::number(d.day()));
    if (host.receiptForCollectionItem()) {
        SetTemplateText(r, "memo10", QString());
        SetTemplateText(r, "memo57", QString());
        SetTemplateText(r, "memo40", row.text("WYDH"));
    } else {
        SetTemplateText(r, "memo10", row.text("YHBH"));
    }
    SetTemplateText(r, "memo31", row.text("SBBH"));
    SetTemplateText(r, "memo37", row.text("YHMC"));
    SetTemplateText(r, "memo12", QStringLiteral("地址：") + row.text("YHDZ"));
    SetTemplateText(r, "memo27", host.receiptOperatorCode());
    SetTemplateText(r, "memo28", row.text("XLBH"));

    QStringList phones;
    Money total;
    for (int i = 0; i < 3; ++i) {
        const FeeLine* l = i < lines.size() ? &lines[i] : nullptr;
        fillRow(r, i, l);
        if (l) {
            phones << l->phone;
            total += l->amount + l->lateFee;
        }
    }
    SetTemplateText(r, "memo53", QStringLiteral("查询电话：") + phones.join(QStringLiteral("  ")));
    SetTemplateText(r, "memo26", total.format00());
    fillBoxes(r, total);
    for (const char* o : {"memo29", "memo30", "memo35", "memo33", "memo34", "memo36"})
        SetTemplateText(r, QString::fromLatin1(o), QString());
    return sheet;
}

Sheet prepareOneFee(const ReceiptHost& host)
{
    const ChargeRow row = host.receiptRow();
    const ReceiptFees f = ReceiptFees::of(row);
    const Money zero;
    Fee fee;
    if (f.sewage > zero && f.security == zero && f.sanitation == zero)
        fee = Fee::Sewage;
    else if (f.security > zero && f.sewage == zero && f.sanitation == zero)
        fee = Fee::Security;
    else if (f.sanitation > zero && f.sewage == zero && f.security == zero)
        fee = Fee::Sanitation;
    else
        return nullptr;
    return fillReceipt(host, {line(host, row, f, fee, host.receiptSanitationMonths())});
}

Sheet prepareTwoFee(const ReceiptHost& host)
{
    const ChargeRow row = host.receiptRow();
    const ReceiptFees f = ReceiptFees::of(row);
    const Money zero;
    QList<FeeLine> lines;
    // In the order sanitation, security, sewage; the sanitation row counts monthly fees.
    if (f.sanitation > zero)
        lines << line(host, row, f, Fee::Sanitation, true);
    if (f.security > zero)
        lines << line(host, row, f, Fee::Security, false);
    if (f.sewage > zero)
        lines << line(host, row, f, Fee::Sewage, false);
    if (lines.size() != 2)
        return nullptr;
    return fillReceipt(host, lines);
}

Sheet prepareThreeFee(const ReceiptHost& host)
{
    const ChargeRow row = host.receiptRow();
    const ReceiptFees f = ReceiptFees::of(row);
    const Money zero;
    if (!(f.sanitation > zero && f.security > zero && f.sewage > zero))
        return nullptr;
    return fillReceipt(host, {line(host, row, f, Fee::Sanitation, true), line(host, row, f, Fee::Security, false),
                              line(host, row, f, Fee::Sewage, false)});
}

Sheet prepareNegativeSewage(const ReceiptHost& host)
{
    const ChargeRow row = host.receiptRow();
    const ReceiptFees f = ReceiptFees::of(row);
    if (!f.sewage.isNegative())
        return nullptr;
    return fillReceipt(host, {line(host, row, f, Fee::Sewage, false)});
}

void printSheet(const Sheet& sheet, int printer)
{
    if (!sheet)
        return;
    if (printer >= 0)
        sheet->print(printer);
    else
        sheet->print();
}

} // namespace

ReceiptFees ReceiptFees::of(const ChargeRow& row)
{
    ReceiptFees f;
    f.sanitation = money(row, "WSF", "WSQF");
    f.security = money(row, "AQF", "AQQF");
    f.sewage = money(row, "WSCLF", "WSCQF");
    f.sanitationLateFee = money(row, "WSZNJ");
    f.securityLateFee = money(row, "AQZNJ");
    f.sewageLateFee = money(row, "WSCZNJ");
    return f;
}

ReceiptKind ChooseReceipt(const ReceiptFees& f, bool negativeSewageReceipt)
{
    if (negativeSewageReceipt && f.sewage.isNegative())
        return ReceiptKind::NegativeSewage;
    const Money zero;
    if (f.sanitation < zero || f.security < zero || f.sewage < zero)
        return ReceiptKind::None;
    const int due = int(f.sanitation > zero) + int(f.security > zero) + int(f.sewage > zero);
    switch (due) {
    case 1:
        return ReceiptKind::OneFee;
    case 2:
        return ReceiptKind::TwoFee;
    case 3:
        return ReceiptKind::ThreeFee;
    default:
        return ReceiptKind::None;
    }
}

void PrintOneFeeReceipt(const ReceiptHost& host)
{
    printSheet(prepareOneFee(host), host.receiptPrinterIndex());
}

void PrintTwoFeeReceipt(const ReceiptHost& host)
{
    printSheet(prepareTwoFee(host), host.receiptPrinterIndex());
}

void PrintThreeFeeReceipt(const ReceiptHost& host)
{
    printSheet(prepareThreeFee(host), host.receiptPrinterIndex());
}

void PrintNegativeSewageReceipt(const ReceiptHost& host)
{
    printSheet(prepareNegativeSewage(host), host.receiptPrinterIndex());
}

PreparedReceipt::PreparedReceipt(ReceiptKind kind, std::unique_ptr<Report> sheet, int printerIndex)
    : kind_(kind)
    , sheet_(std::move(sheet))
    , printerIndex_(printerIndex)
{
}

PreparedReceipt::PreparedReceipt(PreparedReceipt&&) noexcept = default;
PreparedReceipt::~PreparedReceipt() = default;

void PreparedReceipt::print()
{
    printSheet(sheet_, printerIndex_);
}

PreparedReceipt PrepareReceipt(const ReceiptHost& host, bool negativeSewageReceipt)
{
    const ReceiptKind kind = ChooseReceipt(ReceiptFees::of(host.receiptRow()), negativeSewageReceipt);
    Sheet sheet;
    switch (kind) {
    case ReceiptKind::OneFee:
        sheet = prepareOneFee(host);
        break;
    case ReceiptKind::TwoFee:
        sheet = prepareTwoFee(host);
        break;
    case ReceiptKind::ThreeFee:
        sheet = prepareThreeFee(host);
        break;
    case ReceiptKind::NegativeSewage:
        sheet = prepareNegativeSewage(host);
        break;
    case ReceiptKind::None:
        break;
    }
    return PreparedReceipt(kind, std::move(sheet), host.receiptPrinterIndex());
}

ReceiptKind PrintReceipt(const ReceiptHost& host, bool negativeSewageReceipt)
{
    PreparedReceipt receipt = PrepareReceipt(host, negativeSewageReceipt);
    receipt.print();
    return receipt.kind();
}

} // namespace ravik
