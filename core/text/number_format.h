#pragma once
// The number texts of the system. Patterns round half away from zero on the decimal value
// (0.125 -> "0.13", 2.675 -> "2.68"), never on the binary approximation of the double.
#include <QString>

namespace ravik {

// Pattern "0.00": two decimals, at least one digit before the point ("0.50", "-3.00").
QString format00(double value);
// Pattern "#.00": two decimals, no digit before the point below 1 (".50", ".00", "12.30").
QString formatHash00(double value);
// Pattern "0": a whole number ("3", "-2").
QString format0(double value);
// The plain form: shortest decimal text without trailing zeros ("12.5", "2", "1.38").
QString formatPlain(double value);
// A volume or a reading as a clerk sees it: rounded to two decimals, then the plain form
// ("145.5", "2505.72", "146"), so a sum of doubles shows no float noise.
QString formatVolume(double value);
// `decimals` places (0..20), with "," between thousands when asked ("1,234.50"): the number
// formats a report template names.
QString formatFixed(double value, int decimals, bool thousands = false);

} // namespace ravik
