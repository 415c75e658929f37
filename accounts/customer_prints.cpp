#include "accounts/customer_prints.h"

#include "core/platform/clock.h"
#include "core/text/chinese_capital.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

namespace ravik {

namespace {

QVariant col(const QVariantMap& row, const char* name)
{
    return row.value(QString::fromLatin1(name).toLower());
}

QString text(const QVariantMap& row, const char* name)
{
    return valueText(col(row, name)).trimmed();
}

Money money(const QVariantMap& row, const char* name)
{
    const QVariant v = col(row, name);
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
}

bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString wholeNumber(const QString& digits)
{
    return QString::number(digits.toLongLong());
}

} // namespace

std::optional<BookAndPage> meterCardBookAndPage(const QString& customerNo)
{
    const QString no = customerNo.trimmed();
    if (no.size() <= 5)
        return std::nullopt;
    const QString book = no.mid(0, 3), page = no.mid(3, 4), sub = no.mid(7, 2);
    if (!allDigits(book) || !allDigits(page) || (!sub.isEmpty() && !allDigits(sub)))
        return std::nullopt;
    BookAndPage r{wholeNumber(book), wholeNumber(page)};
    if (!sub.isEmpty() && sub.toInt() != 0)
        r.page += QLatin1Char('-') + wholeNumber(sub);
    return r;
}

void fillMeterCard(Report& card, const MeterCardFields& f, bool longNameRule)
{
    if (!f.useTypeName.isNull())
        card.setText("memo5", f.useTypeName.toString().trimmed());
    card.setText("memo2", f.name);
    if (longNameRule && gbkLength(f.name) > 24) {
        if (report::TemplateNode* n = card.object("memo2"))
            n->setAttr(QStringLiteral("Font.Height"), QStringLiteral("-13")); // 10 point
    }
    card.setText("memo3", f.address);
    if (!f.meterAddress.isNull())
        card.setText("memo4", f.meterAddress.toString().trimmed());
    if (!f.phone.isNull())
        card.setText("memo6", f.phone.toString().trimmed());
    card.setText("memo8", f.route);
    card.setText("memo9", f.meterSize);
    card.setText("memo12", f.meterNo);
    if (const auto bp = meterCardBookAndPage(f.customerNo)) {
        card.setText("memo10", bp->book);
        card.setText("memo11", bp->page);
    }
    card.setText("memo7", f.account);
}

MeterCardFields meterCardFields(Db& db, const QVariantMap& row)
{
    MeterCardFields f;
    const QVariant type = col(row, "YSXZ");
    if (!type.isNull()) {
        const QVariant name = db.scalar(QStringLiteral("select SZHY from YSXZK where YSXZ = :c order by rid limit 1"),
                                        {{":c", type.toString().trimmed()}});
        if (name.isValid())
            f.useTypeName = name.isNull() ? QVariant(QString()) : name;
    }
    f.name = text(row, "YHMC");
    f.address = text(row, "YHDZ");
    if (!col(row, "sbdz").isNull())
        f.meterAddress = text(row, "sbdz");
    if (!col(row, "YHDH").isNull())
        f.phone = text(row, "YHDH");
    f.route = text(row, "XLBH");
    f.meterSize = text(row, "SBKJ");
    f.meterNo = text(row, "SBBH");
    f.customerNo = text(row, "YHBH");
    f.account = text(row, "YHZH");
    return f;
}

Report meterCardReport(Db& db, const QVariantMap& row, CardSide side)
{
    Report card = Report::load(side == CardSide::Front ? QStringLiteral("卡册正面") : QStringLiteral("卡册背面"));
    fillMeterCard(card, meterCardFields(db, row), true);
    return card;
}

void PrintMeterCard(Db& db, const QVariantMap& row, CardSide side)
{
    meterCardReport(db, row, side).print();
}

Report accountOnCardReport(const QVariantMap& row)
{
    Report card = Report::load(QStringLiteral("卡册正面"));
    card.setText("memo1", QString());
    card.setText("memo7", text(row, "YHZH"));
    return card;
}

void PrintAccountOnCard(const QVariantMap& row)
{
    accountOnCardReport(row).print();
}

Report paymentReceiptReport(Db& db, const QVariantMap& row, const QString& department, const QString& operatorCode)
{
    static const QList<int> paid{1, 2, 3, 4, 5, 9};
    const QVariant state = col(row, "SFBZ");
    if (state.isNull() || !paid.contains(state.toInt()))
        throw UserError(QStringLiteral("该户未收费不能打收据！"));

    const QString phone = db.scalar(QStringLiteral("select MT from base where SM = :s and bmdm = :d order by rid limit 1"),
                                    {{":s", QStringLiteral("发票电话")}, {":d", department}})
                              .toString()
                              .trimmed();
    QString bank;
    const QVariant khyh = col(row, "KHYH");
    if (!khyh.isNull())
        bank = db.scalar(QStringLiteral("select BANKNAME from BANKCODE where CODE = :c order by rid limit 1"),
                         {{":c", khyh.toString().trimmed()}})
                   .toString()
                   .trimmed();

    const QDate today = Clock::instance().today();
    const Money water = money(row, "SFDJ").times(money(row, "SSSL"), Rounding::HalfAwayFromZero);
    const Money total = money(row, "CZF") + money(row, "ZNJ") + money(row, "XFJE") + water;

    Report r = Report::load(QStringLiteral("收据"));
    r.setText("memo3", text(row, "YHMC"));
    r.setText("memo4", QStringLiteral("%1年%2月%3日填发").arg(today.year()).arg(today.month()).arg(today.day()));
    r.setText("memo6", text(row, "SBBH"));
    r.setText("memo8", text(row, "SBKJ"));
    r.setText("memo10", text(row, "YHDZ"));
    r.setText("memo30", text(row, "QFSL"));
    r.setText("memo21", text(row, "SYXD"));
    r.setText("memo22", text(row, "BYXD"));
    r.setText("memo23", text(row, "SSSL"));
    r.setText("memo24", money(row, "SFDJ").format00());
    r.setText("memo25", water.format00());
    r.setText("memo26", money(row, "XFSL").format00());
    r.setText("memo28", money(row, "XFJE").format00());
    // The apportioned fire-service price is fixed on the receipt, whatever the row's price.
    r.setText("memo27", money(row, "XFSL").isZero() ? QStringLiteral("0.00") : QStringLiteral("1.38"));
    r.setText("memo32", money(row, "ZNJ").format00());
    r.setText("memo43", money(row, "CZF").format00());
    r.setText("memo34", text(row, "ZNYF"));
    r.setText("memo38", total.format00());
    r.setText("memo36", AmountToCapitalDigits(total.roundedTo(2, Rounding::HalfAwayFromZero)));
    r.setText("memo48", bank);
    r.setText("memo45", operatorCode);
    r.setText("memo47", phone);
    return r;
}

void PrintPaymentReceipt(Db& db, const QVariantMap& row, const QString& department, const QString& operatorCode,
                         QWidget* parent)
{
    paymentReceiptReport(db, row, department, operatorCode).preview(parent);
}

} // namespace ravik
