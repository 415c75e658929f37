#include "printing/water_invoice.h"

#include "core/db/db.h"
#include "core/report/printers.h"
#include "core/report/report.h"
#include "core/text/chinese_capital.h"
#include "core/text/figures.h"
#include "core/text/number_format.h"
#include "printing/document_numbers.h"

namespace ravik {

namespace {

// 6 mm and 18 mm in the report's units.
constexpr double kLine = 22.677;
constexpr double kFireBlock = 68.031;

const Money kSheetLimit = Money::fromWhole(10000);

void moveUp(Report& r, const QStringList& objects, double by)
{
    for (const QString& o : objects)
        if (!r.moveBy(o, 0, -by))
            throw UserError(QStringLiteral("报表模板“%1.FR3”中没有对象%2，不能打印！").arg(r.name(), o));
}

void clear(Report& r, const QStringList& objects)
{
    for (const QString& o : objects)
        SetTemplateText(r, o, QString());
}

} // namespace

Report LoadTemplateOrThrow(const QString& name)
{
    Report r = Report::load(name);
    if (!r.exists())
        throw UserError(QStringLiteral("找不到报表模板“报表/%1.FR3”，不能打印！").arg(name));
    return r;
}

void SetTemplateText(Report& report, const QString& object, const QString& text)
{
    if (!report.setText(object, text))
        throw UserError(QStringLiteral("报表模板“%1.FR3”中没有对象%2，不能打印！").arg(report.name(), object));
}

BankNames LoadBankNames(Db& db)
{
    BankNames names;
    QSqlQuery q = db.query(QStringLiteral("select code, bankname from bankcode order by rid"));
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        if (!names.contains(code)) // the first row of a code, as a locate finds it
            names.insert(code, q.value(1).toString().trimmed());
    }
    return names;
}

WaterInvoiceOptions WaterInvoiceOptions::bankDebit(const QDate& date, const QString& phone, int route,
                                                   const BankNames& banks, bool clearBankFirst)
{
    WaterInvoiceOptions o;
    o.date = date;
    o.departmentPhone = phone;
    o.memo47 = QString::number(route);
    o.banks = banks;
    o.bankName = clearBankFirst ? BankName::ClearThenFill : BankName::FillWhenFound;
    return o;
}

WaterInvoiceOptions WaterInvoiceOptions::collection(const QDate& date, const QString& phone,
                                                    const QString& operatorCode, const BankNames& banks,
                                                    bool clearCustomerNo)
{
    WaterInvoiceOptions o;
    o.date = date;
    o.departmentPhone = phone;
    o.memo47 = operatorCode;
    o.banks = banks;
    o.customerNo = clearCustomerNo ? CustomerNo::Clear : CustomerNo::Leave;
    o.bankName = BankName::Leave;
    o.notice = Notice::CollectionAccount;
    return o;
}

WaterInvoiceOptions WaterInvoiceOptions::cash(const QDate& date, const QString& phone, const QString& operatorCode,
                                              const BankNames& banks, int printerIndex)
{
    WaterInvoiceOptions o;
    o.date = date;
    o.departmentPhone = phone;
    o.memo47 = operatorCode;
    o.banks = banks;
    o.printerIndex = printerIndex;
    o.bankName = BankName::Clear;
    o.notice = Notice::Empty;
    o.counterForm = true;
    o.customPaper = true;
    return o;
}

WaterInvoiceOptions WaterInvoiceOptions::lateFee(const QDate& date, const QString& phone,
                                                 const QString& operatorCode, const BankNames& banks, Money amount)
{
    WaterInvoiceOptions o = collection(date, phone, operatorCode, banks, false);
    o.lateFeeAmount = amount;
    return o;
}

Money WaterChargeLine(const ChargeRow& row)
{
    const Money price = Money::fromDouble(row.number("sfdj"), Rounding::HalfAwayFromZero);
    return price.times(Money::fromDouble(row.number("sssl"), Rounding::HalfAwayFromZero), Rounding::HalfAwayFromZero, 2);
}

Money InvoiceTotal(const ChargeRow& row)
{
    // The sum of the lines the sheet prints, each to the cent, so the lines add up to the total.
    const auto cents = [](double v) { return Money::fromDouble(v, 2, Rounding::HalfAwayFromZero); };
    return WaterChargeLine(row) + cents(row.number("xfje") + row.number("xfqf")) + cents(row.number("znj"))
        + cents(row.number("czf"));
}

QList<Money> InvoiceSlices(Money total)
{
    QList<Money> slices;
    while (total > kSheetLimit) {
        slices << kSheetLimit;
        total -= kSheetLimit;
    }
    slices << total;
    return slices;
}

QString UsageNotice(const ChargeRow& row, const QDate& date)
{
    if (row.number("qfsl") > 0)
        return QStringLiteral("请注意存款余额,逾期按章停水");
    const int previous = date.month() == 1 ? 12 : date.month() - 1;
    return QStringLiteral("此发票为%1月用水,请注意存款余额,逾期按章停水").arg(previous);
}

QString CollectionAccountLine(const ChargeRow& row, const BankNames& banks)
{
    return QStringLiteral("银行账号:") + row.text("yhzh") + QStringLiteral(" 开户行:")
        + banks.value(row.text("khyh")) + QStringLiteral(" 邮委单号:") + row.text("wydh");
}

QString SignedChineseCapital(Money amount)
{
    if (amount.isNegative())
        return QStringLiteral("负") + AmountToChineseCapital(-amount);
    return AmountToChineseCapital(amount);
}

PreparedInvoice::PreparedInvoice(Report report, const WaterInvoiceOptions& options, QList<Money> sheets,
                                 QStringList numbers)
    : report_(std::make_unique<Report>(std::move(report)))
    , printerIndex_(options.printerIndex)
    , customPaper_(options.customPaper)
    , previewSingleSheet_(options.previewSingleSheet)
    , sheets_(std::move(sheets))
    , numbers_(std::move(numbers))
{
}

PreparedInvoice::PreparedInvoice(PreparedInvoice&&) noexcept = default;
PreparedInvoice::~PreparedInvoice() = default;

void PreparedInvoice::print()
{
    Report& r = *report_;
    if (customPaper_)
        SetCustomPaperSize(100, 100);
    for (const Money amount : sheets_) {
        SetTemplateText(r, "memo9", SignedChineseCapital(amount));
        SetTemplateText(r, "memo50", amount.format00());
        if (printerIndex_ >= 0)
            r.print(printerIndex_);
        else
            r.print();
    }
    if (previewSingleSheet_ && sheets_.size() == 1)
        r.preview();
}

QString FillWaterInvoice(const ChargeRow& row, const WaterInvoiceOptions& options, QString& numberBox)
{
    PreparedInvoice invoice = PrepareWaterInvoice(row, options, numberBox);
    invoice.print();
    return invoice.numbers();
}

PreparedInvoice PrepareWaterInvoice(const ChargeRow& row, const WaterInvoiceOptions& o, QString& numberBox)
{
    using O = WaterInvoiceOptions;
    // Everything that can refuse is checked before the first sheet goes out.
    if (!NumberBoxValue(numberBox))
        throw UserError(NotANumberMessage());
    Report r = LoadTemplateOrThrow(QStringLiteral("发票"));
    const bool lateFee = o.lateFeeAmount.has_value();

    SetTemplateText(r, "memo14", QString::number(o.date.year()));
    SetTemplateText(r, "memo4", QString::number(o.date.month()));
    SetTemplateText(r, "memo5", QString::number(o.date.day()));
    SetTemplateText(r, "memo12", row.text("yhmc"));
    if (!row.isNull("sbbh"))
        SetTemplateText(r, "memo31", row.text("sbbh"));
    switch (o.customerNo) {
    case O::CustomerNo::Print:
        if (!row.isNull("yhbh"))
            SetTemplateText(r, "memo10", row.text("yhbh"));
        break;
    case O::CustomerNo::Clear:
        SetTemplateText(r, "memo10", QString());
        break;
    case O::CustomerNo::Leave:
        break;
    }
    SetTemplateText(r, "memo52", row.plain("sbkj"));
    SetTemplateText(r, "memo2", row.text("yhdz"));
    if (lateFee) {
        clear(r, {"memo3", "memo17", "memo18", "memo19", "memo20", "memo7", "memo41"});
    } else {
        SetTemplateText(r, "memo3", row.plain("syxd"));
        // A meter not read this month (-1) prints no reading.
        SetTemplateText(r, "memo17", row.number("byxd") == -1 ? QString() : row.plain("byxd"));
        SetTemplateText(r, "memo18", row.plain("hbsl"));
        SetTemplateText(r, "memo19", row.plain("qfsl"));
        SetTemplateText(r, "memo20", row.plain("sssl"));
        SetTemplateText(r, "memo7", figureText(Figure::Price, row.number("sfdj")));
        SetTemplateText(r, "memo41", WaterChargeLine(row).format00());
    }
    SetTemplateText(r, "memo8", QStringLiteral("1.38"));
    SetTemplateText(r, "memo39", format00(row.number("xfsl")));
    SetTemplateText(r, "memo40", format00(row.number("xfje") + row.number("xfqf")));
    SetTemplateText(r, "memo6", format0(row.number("znyf")));
    SetTemplateText(r, "memo16", format00(row.number("znj")));
    SetTemplateText(r, "memo44", format00(row.number("czf")));

    const QString bankCode = row.text("khyh");
    switch (o.bankName) {
    case O::BankName::ClearThenFill:
        SetTemplateText(r, "memo55", o.banks.value(bankCode));
        break;
    case O::BankName::FillWhenFound:
        if (o.banks.contains(bankCode))
            SetTemplateText(r, "memo55", o.banks.value(bankCode));
        break;
    case O::BankName::Clear:
        SetTemplateText(r, "memo55", QString());
        break;
    case O::BankName::Leave:
        break;
    }
    SetTemplateText(r, "memo54", o.departmentPhone);
    SetTemplateText(r, "memo47", o.memo47);
    if (o.notice == O::Notice::Usage)
        SetTemplateText(r, "memo56", UsageNotice(row, o.date));
    else if (o.notice == O::Notice::Empty)
        SetTemplateText(r, "memo56", QString());
    else if (o.banks.contains(bankCode))
        SetTemplateText(r, "memo56", CollectionAccountLine(row, o.banks));

    if (o.counterForm) {
        SetTemplateText(r, "memo6", row.plain("znyf"));
        SetTemplateText(r, "memo11", QStringLiteral("违约月份:"));
        if (r.text("memo19") == QLatin1String("0"))
            clear(r, {"memo19", "memo11", "memo6"});
    }
    if (!lateFee) {
        // Close up the lines of what the row does not have, in this order.
        if (row.number("hbsl") == 0) {
            clear(r, {"memo25", "memo18", "memo28"});
            moveUp(r, {"memo26", "memo29", "memo19", "memo27", "memo30", "memo20"}, kLine);
        }
        if (row.number("qfsl") == 0) {
            clear(r, {"memo26", "memo29", "memo19"});
            moveUp(r, {"memo27", "memo30", "memo20"}, kLine);
        }
        if (row.number("xfje") + row.number("xfqf") == 0) {
            clear(r, {"memo34", "memo8", "memo35", "memo38", "memo39", "memo36", "memo40"});
            moveUp(r, {"memo37", "memo41"}, kFireBlock);
        }
        if (row.number("znyf") == 0 && row.number("znj") == 0 && row.number("czf") == 0)
            clear(r, {"memo11", "memo6", "memo42", "memo16", "memo43", "memo44"});
    }

    const QList<Money> sheets = lateFee ? QList<Money>{*o.lateFeeAmount} : InvoiceSlices(InvoiceTotal(row));
    // The sheet texts exist: the first sheet's amount is set now, every sheet's when it prints.
    SetTemplateText(r, "memo9", SignedChineseCapital(sheets.first()));
    SetTemplateText(r, "memo50", sheets.first().format00());
    QStringList numbers;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        numbers << PadDocumentNumber(numberBox.trimmed(), 7);
        numberBox = AdvanceNumberText(numberBox);
    }
    return PreparedInvoice(std::move(r), o, sheets, numbers);
}

} // namespace ravik
