#pragma once
// Amounts in Chinese capital numerals, as money documents print them.
#include "core/text/money.h"

#include <QString>

namespace ravik {

// The amount as read aloud: zeros folded, groups 元/万/亿, 角 and 分, "整" without 分
// (1234.56 -> 壹仟贰佰叁拾肆元伍角陆分, 10.50 -> 壹拾元零伍角整, 0 -> 整).
// First rounded to two decimals (half away from zero). A negative amount throws UserError.
QString AmountToChineseCapital(Money amount);
QString AmountToChineseCapital(double amount);

// One numeral and its place unit per digit, nothing folded, for forms with a box per place
// (100.05 -> 壹佰零拾零元零角伍分). Up to twelve integer digits; a negative amount or one of
// 10^12 or more throws UserError.
QString AmountToCapitalDigits(Money amount);
QString AmountToCapitalDigits(double amount);

} // namespace ravik
