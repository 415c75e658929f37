#include "accounts/recalc_charges.h"

#include "core/text/money.h"
#include "core/util/user_error.h"

namespace ravik {

namespace {

constexpr Rounding kHalf = Rounding::HalfAwayFromZero;

// A box text as a four-decimal number; anything else stops the recalculation.
Money num(const QString& text)
{
    const auto m = Money::parse(text, kHalf);
    if (!m)
        throw UserError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return *m;
}

Money times(Money a, Money b)
{
    return a.times(b, kHalf);
}

QString cents(Money m)
{
    return m.format00();
}

QString plain(Money m)
{
    return m.formatPlain();
}

bool blank(const QString& s)
{
    return s.isEmpty() || s == QLatin1String(" ");
}

// The amount due, added in the order the form has always added it; the water and additional
// fees and the sewage fee enter unrounded.
Money amountDue(const ChargeTexts& t)
{
    Money s = times(num(t.sfdj) + num(t.fjfl), num(t.sssl));
    s += times(num(t.wsclflList), num(t.byys));
    for (const QString* x : {&t.wsf, &t.wsqf, &t.znj, &t.aqf, &t.wsznj, &t.czf, &t.aqznj, &t.wscznj, &t.aqqf,
                             &t.wscqf, &t.xfqf, &t.xfje})
        s += num(*x);
    return s;
}

} // namespace

RecalcOutcome RecalcCharges(const ChargeTexts& in, RecalcTrace* trace)
{
    RecalcOutcome out{in, {}};
    ChargeTexts& t = out.texts;
    try {
        // 1. Without a fire meter there is no fire volume or fee.
        if (t.xfsb.isEmpty()) {
            t.xfsl = QStringLiteral("0.00");
            t.xfje = QStringLiteral("0.00");
        }
        // 2. Completeness.
        for (const QString* box : {&t.syxd, &t.byxd, &t.qfsl, &t.hbsl, &t.aqqf, &t.wscqf, &t.czf, &t.znj, &t.wsznj,
                                   &t.aqznj, &t.wscznj})
            if (blank(*box)) {
                out.refusal = QString::fromUtf8(kEmptyBoxMessage);
                return out;
            }
        // 3. Sewage arrears on the stored rate.
        const Money storedRate =
            in.storedWsclfl.isNull() ? Money() : Money::fromDouble(in.storedWsclfl.toDouble(), kHalf);
        t.wscqf = cents(times(num(t.qfsl), storedRate));

        // 4. This month's volume and water fee.
        const Money prev = num(t.syxd), reading = num(t.byxd), change = num(t.hbsl), base = num(t.jbds),
                    price = num(t.sfdj);
        const bool meterChange = t.hbsl != QLatin1String("0");
        const Money d = reading - prev;
        char kase = 0;
        if (!meterChange && reading > prev) {
            kase = 'A';
            if (d > base) {
                t.bysf = cents(times(price, d));
                t.byys = plain(d);
            } else {
                t.bysf = cents(times(price, base));
                t.byys = plain(base);
            }
        } else if (!meterChange && reading == prev) {
            kase = 'B';
            t.bysf = QStringLiteral("0.00");
            t.byys = plain(base);
        } else if (meterChange && reading >= prev) {
            // A meter change with an unchanged reading is the change volume alone.
            kase = 'C';
            const Money v = change + d;
            t.bysf = cents(times(price, v));
            t.byys = plain(v);
        } else if (!meterChange) {
            kase = 'D';
            const Money v = reading + change;
            t.bysf = cents(times(price, v));
            t.byys = plain(v);
        } else {
            kase = 'E';
            const Money v = reading + change;
            if (v > base) {
                t.bysf = cents(times(price, v));
                t.byys = plain(v);
            } else {
                t.bysf = cents(times(price, base));
                t.byys = plain(base);
            }
        }
        if (trace)
            trace->volumeCase = kase;

        // 5. The common tail.
        if (base > num(t.byys))
            t.byys = cents(base);
        const Money billed = num(t.byys) + num(t.qfsl);
        t.sssl = kase == 'A' || kase == 'B' ? plain(billed) : cents(billed);
        t.wsclf = cents(times(num(t.byys), num(t.wsclflList)));
        if (num(t.byys) > Money()) {
            t.aqf = t.aqflList;
            t.wsf = t.wsfl;
        } else {
            t.aqf = QStringLiteral("0.00");
            t.wsf = QStringLiteral("0.00");
        }
        t.fjf = cents(times(num(t.sssl), num(t.fjfl)));
        t.ssje = cents(amountDue(t));

        // 6. A meter not read this month bills the arrears volume only.
        if (reading == Money::fromWhole(-1)) {
            t.byys = QStringLiteral("0");
            t.wsf = QStringLiteral("0.00");
            t.aqf = QStringLiteral("0.00");
            t.sssl = plain(num(t.qfsl) + num(t.byys));
            t.bysf = cents(times(num(t.byys), price));
            t.wsclf = cents(times(num(t.byys), num(t.wsclflList)));
            t.fjf = cents(times(num(t.sssl), num(t.fjfl)));
            t.ssje = cents(amountDue(t));
        }
    } catch (const UserError& e) {
        out.refusal = e.message();
    }
    return out;
}

} // namespace ravik
