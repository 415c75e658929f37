#include "core/text/number_format.h"

#include "core/text/decimal.h"

#include <algorithm>
#include <cmath>

namespace ravik {

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Pattern with `decimals` places after the point; leadingZero gives "0.50" instead of ".50".
QString formatPattern(double value, int decimals, bool leadingZero, bool thousands = false)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const Decimal d = decimalOf(value);
    std::string digits = roundedScaledDigits(d, decimals, Rounding::HalfAwayFromZero);
    const bool negative = d.negative && digits != "0"; // no "-0.00"
    if (digits.size() < size_t(decimals + 1))
        digits.insert(0, size_t(decimals + 1) - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - size_t(decimals));
    if (!leadingZero && whole == "0")
        whole.clear();
    if (thousands)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(size_t(i), 1, ',');
    std::string s = negative ? "-" : "";
    s += whole;
    if (decimals > 0) {
        s.push_back('.');
        s += digits.substr(digits.size() - size_t(decimals));
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace

QString format00(double value) { return formatPattern(value, 2, true); }
QString formatHash00(double value) { return formatPattern(value, 2, false); }
QString format0(double value) { return formatPattern(value, 0, true); }

QString formatPlain(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    return plainText(decimalOf(value));
}

QString formatVolume(double value)
{
    QString s = formatPattern(value, 2, true);
    if (!std::isfinite(value))
        return s;
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

QString formatFixed(double value, int decimals, bool thousands)
{
    return formatPattern(value, std::clamp(decimals, 0, 20), true, thousands);
}

} // namespace ravik
