#include "accounts/reading_charges.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QStringList>
#include <utility>

namespace ravik {

namespace {

constexpr Rounding kRound = Rounding::HalfAwayFromZero;

Money col(const QVariantMap& row, const char* name)
{
    const QVariant v = row.value(QString::fromLatin1(name));
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), kRound);
}

// Steps shared by the rules once the consumption is known.
ChargeResult charges(const ChargeOperands& r, Money reading, Money oldMeterVolume, Money consumption)
{
    ChargeResult c;
    c.BYXD = reading;
    c.HBSL = oldMeterVolume;
    c.BYYS = consumption;
    c.BYSF = c.BYYS.times(r.SFDJ, kRound);
    c.SSSL = c.BYYS + r.QFSL;
    const bool used = c.BYYS > Money();
    c.AQF = used ? r.AQFL : Money();
    c.WSF = used ? r.WSFL : Money();
    c.FJF = c.SSSL.times(r.FJFL, kRound);
    c.WSCLF = c.BYYS.times(r.WSCLFL, kRound);
    // A fire-water share stays owed when the meter is read after the apportionment.
    c.SSJE = c.SSSL.times(r.SFDJ, kRound) + c.AQF + c.FJF + c.WSCLF + c.WSF + r.arrears() + r.XFJE + r.XFQF;
    return c;
}

} // namespace

ChargeOperands ChargeOperands::of(const QVariantMap& row)
{
    ChargeOperands o;
    o.SYXD = col(row, "syxd");
    o.JBDS = col(row, "jbds");
    o.QFSL = col(row, "qfsl");
    o.SFDJ = col(row, "sfdj");
    o.FJFL = col(row, "fjfl");
    o.WSCLFL = col(row, "wsclfl");
    o.AQFL = col(row, "aqfl");
    o.WSFL = col(row, "wsfl");
    o.CZF = col(row, "czf");
    o.ZNJ = col(row, "znj");
    o.WSQF = col(row, "wsqf");
    o.WSZNJ = col(row, "wsznj");
    o.AQQF = col(row, "aqqf");
    o.AQZNJ = col(row, "aqznj");
    o.WSCZNJ = col(row, "wscznj");
    o.WSCQF = col(row, "wscqf");
    o.XFJE = col(row, "xfje");
    o.XFQF = col(row, "xfqf");
    return o;
}

QVariantMap ChargeResult::columns() const
{
    return {{"BYXD", BYXD.toDouble()}, {"HBSL", HBSL.toDouble()}, {"BYYS", BYYS.toDouble()},
            {"BYSF", BYSF.toDouble()}, {"SSSL", SSSL.toDouble()}, {"AQF", AQF.toDouble()},
            {"WSF", WSF.toDouble()},   {"FJF", FJF.toDouble()},   {"WSCLF", WSCLF.toDouble()},
            {"SSJE", SSJE.toDouble()}};
}

ChargeResult manualEntryCharge(const ChargeOperands& r, Money reading, Money oldMeterVolume)
{
    const Money v = reading >= r.SYXD ? reading - r.SYXD : reading + oldMeterVolume;
    return charges(r, reading, oldMeterVolume, v > r.JBDS ? v : r.JBDS);
}

ChargeResult reviewEditCharge(const ChargeOperands& r, Money reading, Money oldMeterVolume)
{
    const Money v = reading >= r.SYXD ? reading - r.SYXD : reading + oldMeterVolume;
    ChargeResult c = charges(r, reading, oldMeterVolume, v);
    c.SSJE += r.CZF;
    return c;
}

Money typedNumber(const QString& text)
{
    const std::optional<Money> m = Money::parse(text, Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("“%1”不是有效的数字！").arg(text));
    return *m;
}

QVariantMap lockRowAsLoaded(Db& db, const QVariantMap& loaded)
{
    const QString meter = loaded.value(QStringLiteral("sbbh")).toString().trimmed();
    const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select * from sf where rid=:r") + db.dialect().rowLockSuffix(),
                                                {{":r", loaded.value(QStringLiteral("rid"))}});
    if (rows.isEmpty())
        throw UserError(QStringLiteral("水表%1的记录已不存在，未保存！").arg(meter));
    QStringList moved;
    for (const auto& [column, label] : {std::pair{"cbbz", "抄表标志"}, std::pair{"sfbz", "收费标志"}}) {
        const QVariant before = loaded.value(QString::fromLatin1(column)), now = rows.first().value(QString::fromLatin1(column));
        if (before.isNull() != now.isNull() || before.toInt() != now.toInt())
            moved << QStringLiteral("%1 %2>%3").arg(QString::fromUtf8(label), valueText(before), valueText(now));
    }
    if (!moved.isEmpty())
        throw UserError(QStringLiteral("水表%1已被他人抄表或收费（%2），本次读数未保存！").arg(meter, moved.join(QStringLiteral("；"))));
    return rows.first();
}

QString readingRefusedWhilePaymentOut(const QVariantMap& row)
{
    const QVariant state = row.value(QStringLiteral("sfbz"));
    if (state.isNull())
        return {};
    switch (state.toInt()) {
    case 6:
        return QStringLiteral("已送银行划款，等待银行返回");
    case 7:
        return QStringLiteral("托收未回");
    default:
        return {};
    }
}

QVariantMap startOverPaidRow(QVariantMap& row)
{
    QVariantMap out;
    if (col(row, "sfbz") <= Money())
        return out;
    for (const char* c : {"sfbz", "wsf", "wsqf", "wsznj", "znj", "ssje", "sssl", "qfsl", "wsclf", "wscqf", "wscznj", "czf",
                          "aqf", "aqqf", "aqznj", "xfsl", "xfje", "xfqf", "znyf"}) {
        row.insert(QString::fromLatin1(c), 0);
        out.insert(QString::fromLatin1(c).toUpper(), 0);
    }
    return out;
}

QVariantMap startTypedReading(QVariantMap& row)
{
    if (const QString pending = readingRefusedWhilePaymentOut(row); !pending.isEmpty())
        throw UserError(QStringLiteral("水表%1%2，本次读数未保存！").arg(row.value(QStringLiteral("sbbh")).toString().trimmed(), pending));
    return startOverPaidRow(row);
}

void refusePaidRowEdit(const QVariantMap& row)
{
    const QVariant state = row.value(QStringLiteral("sfbz"));
    if (state.isNull() || state.toInt() == 0)
        return;
    throw UserError(QStringLiteral("水表%1已收费或正在收费（收费标志%2），不能修改读数！请先注销收费或等银行、托收返回后再修改。")
                        .arg(row.value(QStringLiteral("sbbh")).toString().trimmed())
                        .arg(state.toInt()));
}

} // namespace ravik
