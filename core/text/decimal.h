#pragma once
// Decimal values as digit strings, so rounding happens on the decimal value a number shows
// (2.675 rounds to 2.68) and never on its binary approximation.
#include <QString>
#include <QStringView>
#include <optional>
#include <string>

namespace ravik {

// How a value is brought to fewer decimals. Every conversion between money and a text or a
// floating value names one.
enum class Rounding {
    HalfAwayFromZero, // 0.125 -> 0.13, -0.125 -> -0.13
    HalfToEven,       // 0.125 -> 0.12, 0.135 -> 0.14
    TowardZero,       // 0.129 -> 0.12
};

struct Decimal {
    bool negative = false;
    std::string digits; // significant digits, no leading or trailing zeros; empty for zero
    int pointPos = 0;   // value = 0.digits x 10^pointPos
    bool isZero() const { return digits.empty(); }
};

// The decimal value of a finite double: its shortest form, limited to the 15 significant
// digits a double holds. The limit drops the noise of floating arithmetic, so 0.1 + 0.2 reads
// 0.3 and 0.35 x 3.5 (1.2249999999999999) reads 1.225, as typed values would.
Decimal decimalOf(double value);

// A decimal text: optional blanks around it, an optional sign, digits with at most one
// point (".5" and "5." are allowed) and an optional exponent ("1e3"). Nothing else.
std::optional<Decimal> parseDecimal(QStringView text);

// |value| x 10^decimals rounded to a whole number, as decimal digits ("0" for zero).
std::string roundedScaledDigits(const Decimal& value, int decimals, Rounding rounding);

// The value in plain fixed notation without trailing zeros ("12.5", "2", "-0.03").
QString plainText(const Decimal& value);

} // namespace ravik
