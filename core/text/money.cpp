#include "core/text/money.h"

#include "core/util/user_error.h"

#include <cmath>
#include <string>

namespace ravik {

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

// num / den rounded to a whole number; den > 0.
std::int64_t divideRounded(__int128 num, __int128 den, Rounding rounding)
{
    __int128 q = num / den;
    const __int128 rem = num % den;
    if (rem != 0) {
        const __int128 twice = (rem < 0 ? -rem : rem) * 2;
        const int sign = num < 0 ? -1 : 1;
        bool up = false;
        switch (rounding) {
        case Rounding::HalfAwayFromZero:
            up = twice >= den;
            break;
        case Rounding::HalfToEven:
            up = twice > den || (twice == den && q % 2 != 0);
            break;
        case Rounding::TowardZero:
            break;
        }
        if (up)
            q += sign;
    }
    if (q > INT64_MAX || q < INT64_MIN)
        throw UserError(QStringLiteral("金额超出范围"));
    return std::int64_t(q);
}

// decimals 0..4: the value rounded to that many decimals, in ten-thousandths.
std::optional<Money> fromDecimal(const Decimal& d, Rounding rounding, int decimals = 4)
{
    const std::string digits = roundedScaledDigits(d, decimals, rounding);
    if (digits.size() > 19)
        return std::nullopt;
    const std::uint64_t units = std::stoull(digits);
    const std::uint64_t unit = std::uint64_t(kPow10[4 - decimals]);
    if (units > std::uint64_t(INT64_MAX) / unit)
        return std::nullopt;
    const std::uint64_t magnitude = units * unit;
    return Money::fromRaw(d.negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
}

[[noreturn]] void outOfRange() { throw UserError(QStringLiteral("金额超出范围")); }

int clampDecimals(int decimals) { return decimals < 0 ? 0 : decimals > 4 ? 4 : decimals; }

} // namespace

std::optional<Money> Money::parse(QStringView text, Rounding rounding)
{
    const std::optional<Decimal> d = parseDecimal(text);
    if (!d)
        return std::nullopt;
    return fromDecimal(*d, rounding);
}

Money Money::fromDouble(double value, Rounding rounding)
{
    if (!std::isfinite(value))
        throw UserError(QStringLiteral("金额超出范围"));
    // Most stored values are the double nearest a number of at most four decimals: that number
    // has at most fifteen significant digits here, so it is the value's decimal too, and needs
    // no rounding. Found without the decimal's digits, which a long list sums by the thousand.
    if (std::fabs(value) < 1e10) {
        const double scaled = std::round(value * double(kScale));
        if (scaled / double(kScale) == value)
            return fromRaw(std::int64_t(scaled));
    }
    const std::optional<Money> m = fromDecimal(decimalOf(value), rounding);
    if (!m)
        throw UserError(QStringLiteral("金额超出范围"));
    return *m;
}

Money Money::fromDouble(double value, int decimals, Rounding rounding)
{
    if (!std::isfinite(value))
        outOfRange();
    const std::optional<Money> m = fromDecimal(decimalOf(value), rounding, clampDecimals(decimals));
    if (!m)
        outOfRange();
    return *m;
}

Money Money::operator+(Money o) const
{
    std::int64_t r;
    if (__builtin_add_overflow(raw_, o.raw_, &r))
        outOfRange();
    return fromRaw(r);
}

Money Money::operator-(Money o) const
{
    std::int64_t r;
    if (__builtin_sub_overflow(raw_, o.raw_, &r))
        outOfRange();
    return fromRaw(r);
}

Money Money::operator-() const { return Money() - *this; }

Money Money::operator*(std::int64_t n) const
{
    std::int64_t r;
    if (__builtin_mul_overflow(raw_, n, &r))
        outOfRange();
    return fromRaw(r);
}

Money Money::roundedTo(int decimals, Rounding rounding) const
{
    if (decimals >= 4)
        return *this;
    const std::int64_t unit = kPow10[4 - clampDecimals(decimals)];
    return fromRaw(divideRounded(raw_, unit, rounding)) * unit;
}

Money Money::times(Money factor, Rounding rounding, int decimals) const
{
    const std::int64_t unit = kPow10[4 - clampDecimals(decimals)];
    const std::int64_t units = divideRounded(__int128(raw_) * factor.raw_, __int128(kScale) * unit, rounding);
    std::int64_t r;
    if (__builtin_mul_overflow(units, unit, &r))
        outOfRange();
    return fromRaw(r);
}

Money Money::dividedBy(std::int64_t n, Rounding rounding) const
{
    if (n == 0)
        throw UserError(QStringLiteral("除数不能为零"));
    if (n < 0)
        return fromRaw(divideRounded(-__int128(raw_), -__int128(n), rounding));
    return fromRaw(divideRounded(raw_, n, rounding));
}

QString Money::format00() const
{
    const std::int64_t cents = divideRounded(raw_, 100, Rounding::HalfAwayFromZero);
    std::uint64_t mag = cents < 0 ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
    // Written from the right, digit by digit: bank files and grids format many amounts.
    char text[32];
    char* p = text + sizeof text;
    *--p = char('0' + mag % 10);
    *--p = char('0' + mag / 10 % 10);
    *--p = '.';
    mag /= 100;
    do {
        *--p = char('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (cents < 0)
        *--p = '-';
    return QString::fromLatin1(p, int(text + sizeof text - p));
}

QString Money::formatPlain() const
{
    const std::uint64_t mag = raw_ < 0 ? std::uint64_t(0) - std::uint64_t(raw_) : std::uint64_t(raw_);
    QString s = (raw_ < 0 ? QStringLiteral("-") : QString()) + QString::number(mag / kScale);
    std::uint64_t frac = mag % kScale;
    if (frac != 0) {
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return s;
}

} // namespace ravik
