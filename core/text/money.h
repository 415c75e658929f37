#pragma once
// Money: a signed fixed-point amount in ten-thousandths (four decimals), never a double.
// Every conversion from or to a text or a floating value names its rounding.
#include "core/text/decimal.h"

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace ravik {

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t tenThousandths) { Money m; m.raw_ = tenThousandths; return m; }
    static constexpr Money fromCents(std::int64_t cents) { return fromRaw(cents * 100); }
    static constexpr Money fromWhole(std::int64_t units) { return fromRaw(units * kScale); }

    constexpr std::int64_t raw() const { return raw_; }

    // Sums, differences and multiples check their range as times() does: a result the amount
    // cannot hold throws UserError "金额超出范围" instead of wrapping round.
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator-() const;
    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money&) const = default;

    Money operator*(std::int64_t n) const;
    constexpr bool isZero() const { return raw_ == 0; }
    constexpr bool isNegative() const { return raw_ < 0; }

    // A box text read as a four-decimal fixed-point number ("12.5", " -3 ", ".25", "1e3").
    // More than four decimals are brought to four with the given rounding. nullopt when the
    // text is not a number (empty included) or out of range.
    static std::optional<Money> parse(QStringView text, Rounding rounding);
    // A floating column value: its decimal value (see decimalOf) rounded to four decimals.
    // Throws UserError for NaN, infinity or a value out of range.
    static Money fromDouble(double value, Rounding rounding);
    // The same rounded once, straight to 0..4 decimals ("0.00" of a quotient: 3.3349667 gives
    // 3.33, where rounding to four decimals first would give 3.3350 and then 3.34).
    static Money fromDouble(double value, int decimals, Rounding rounding);
    // The nearest double, for writing a floating column.
    double toDouble() const { return double(raw_) / double(kScale); }

    // The amount rounded to 0..4 decimals (still in ten-thousandths).
    Money roundedTo(int decimals, Rounding rounding) const;
    // Amount x amount (a volume x a price, a sum x a rate), rounded once to four decimals, or
    // to fewer when asked (never first to four and then again).
    Money times(Money factor, Rounding rounding, int decimals = 4) const;
    // Amount / n, rounded to four decimals. n = 0 throws UserError.
    Money dividedBy(std::int64_t n, Rounding rounding) const;

    // Pattern "0.00", half away from zero ("12.35", "0.50", "-3.00").
    QString format00() const;
    // The plain form: up to four decimals without trailing zeros ("12.5", "20", "0.0001").
    QString formatPlain() const;

private:
    std::int64_t raw_ = 0;
};

} // namespace ravik
