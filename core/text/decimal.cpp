#include "core/text/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ravik {

namespace {

void normalise(Decimal& d)
{
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.erase(0, lead);
    d.pointPos -= int(lead);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.negative = false;
        d.pointPos = 0;
    }
}

// Adds one to a string of decimal digits.
void increment(std::string& digits)
{
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[i];
}

} // namespace

Decimal decimalOf(double value)
{
    Decimal d;
    if (!std::isfinite(value) || value == 0)
        return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    d.negative = value < 0;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits.push_back(s[i]);
    d.pointPos = std::atoi(s.c_str() + e + 1) + 1;
    normalise(d);
    return d;
}

std::optional<Decimal> parseDecimal(QStringView text)
{
    const QStringView t = text.trimmed();
    Decimal d;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        d.negative = t[i++] == u'-';
    bool seenPoint = false;
    bool anyDigit = false;
    int before = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            d.digits.push_back(char(c.unicode()));
            anyDigit = true;
            if (!seenPoint)
                ++before;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            expNegative = t[i++] == u'-';
        if (i >= t.size())
            return std::nullopt;
        for (; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return std::nullopt;
            exponent = exponent * 10 + (t[i].unicode() - u'0');
            if (exponent > 100000)
                return std::nullopt;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != t.size())
        return std::nullopt;
    d.pointPos = before + int(exponent);
    normalise(d);
    return d;
}

std::string roundedScaledDigits(const Decimal& value, int decimals, Rounding rounding)
{
    if (value.isZero())
        return "0";
    // Digits that stay: those left of position pointPos + decimals.
    const long keep = long(value.pointPos) + decimals;
    std::string kept;
    std::string dropped;
    if (keep <= 0) {
        dropped = std::string(size_t(-keep), '0') + value.digits;
    } else if (size_t(keep) >= value.digits.size()) {
        kept = value.digits + std::string(size_t(keep) - value.digits.size(), '0');
    } else {
        kept = value.digits.substr(0, size_t(keep));
        dropped = value.digits.substr(size_t(keep));
    }
    bool up = false;
    if (!dropped.empty()) {
        switch (rounding) {
        case Rounding::HalfAwayFromZero:
            up = dropped[0] >= '5';
            break;
        case Rounding::HalfToEven: {
            // dropped has no trailing zeros, so "5" alone is exactly half.
            if (dropped[0] > '5' || (dropped[0] == '5' && dropped.size() > 1))
                up = true;
            else if (dropped[0] == '5')
                up = !kept.empty() && (kept.back() - '0') % 2 == 1;
            break;
        }
        case Rounding::TowardZero:
            break;
        }
    }
    if (kept.empty())
        kept = "0";
    if (up)
        increment(kept);
    const size_t lead = kept.find_first_not_of('0');
    return lead == std::string::npos ? std::string("0") : kept.substr(lead);
}

QString plainText(const Decimal& value)
{
    if (value.isZero())
        return QStringLiteral("0");
    std::string s;
    if (value.negative)
        s.push_back('-');
    const int n = int(value.digits.size());
    if (value.pointPos <= 0) {
        s += "0.";
        s += std::string(size_t(-value.pointPos), '0');
        s += value.digits;
    } else if (value.pointPos >= n) {
        s += value.digits;
        s += std::string(size_t(value.pointPos - n), '0');
    } else {
        s += value.digits.substr(0, size_t(value.pointPos));
        s.push_back('.');
        s += value.digits.substr(size_t(value.pointPos));
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

} // namespace ravik
