#include "core/text/chinese_capital.h"
#include "core/util/user_error.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace {

struct CapitalCase {
    const char* amount;
    const char* capital;
    const char* digits;
};

const CapitalCase kCases[] = {
    {"0.05", "伍分", "零元零角伍分"},
    {"0.50", "伍角整", "零元伍角零分"},
    {"1.00", "壹元整", "壹元零角零分"},
    {"10.50", "壹拾元零伍角整", "壹拾零元伍角零分"},
    {"12.05", "壹拾贰元零伍分", "壹拾贰元零角伍分"},
    {"100.00", "壹佰元整", "壹佰零拾零元零角零分"},
    {"100.05", "壹佰元零伍分", "壹佰零拾零元零角伍分"},
    {"105.30", "壹佰零伍元叁角整", "壹佰零拾伍元叁角零分"},
    {"1234.56", "壹仟贰佰叁拾肆元伍角陆分", "壹仟贰佰叁拾肆元伍角陆分"},
    {"20008.07", "贰万零捌元零柒分", "贰万零仟零佰零拾捌元零角柒分"},
    {"100000.00", "壹拾万元整", "壹拾零万零仟零佰零拾零元零角零分"},
    {"1000001.00", "壹佰万零壹元整", "壹佰零拾零万零仟零佰零拾壹元零角零分"},
    {"0", "整", "零元零角零分"},
    {"12.004", "壹拾贰元整", "壹拾贰元零角零分"},
    {"0.125", "壹角叁分", "零元壹角叁分"},
    {"100000000.00", "壹亿元整", "壹亿零仟零佰零拾零万零仟零佰零拾零元零角零分"},
    {"1200300400.10", "壹拾贰亿零叁拾万零肆佰元零壹角整", "壹拾贰亿零仟零佰叁拾零万零仟肆佰零拾零元壹角零分"},
};

} // namespace

// Printed documents carry these texts; every documented example must come out exactly, from a
// double and from a fixed-point amount alike.
TEST(ChineseCapital, WorkedExamples)
{
    for (const CapitalCase& c : kCases) {
        SCOPED_TRACE(c.amount);
        const double value = QByteArray(c.amount).toDouble();
        const Money money = *Money::parse(QString::fromLatin1(c.amount), Rounding::HalfAwayFromZero);
        EXPECT_EQ(AmountToChineseCapital(value), QString::fromUtf8(c.capital));
        EXPECT_EQ(AmountToChineseCapital(money), QString::fromUtf8(c.capital));
        EXPECT_EQ(AmountToCapitalDigits(value), QString::fromUtf8(c.digits));
        EXPECT_EQ(AmountToCapitalDigits(money), QString::fromUtf8(c.digits));
    }
}

// A minus sign is outside the numerals: it must be refused, never printed as garbage.
TEST(ChineseCapital, RefusesNegativeAndOutOfRangeAmounts)
{
    EXPECT_THROW(AmountToChineseCapital(-0.01), UserError);
    EXPECT_THROW(AmountToChineseCapital(Money::fromCents(-1)), UserError);
    EXPECT_THROW(AmountToCapitalDigits(-5.0), UserError);
    EXPECT_THROW(AmountToCapitalDigits(std::nan("")), UserError);
    EXPECT_THROW(AmountToCapitalDigits(1e12), UserError);
    EXPECT_EQ(AmountToCapitalDigits(999999999999.99),
              QStringLiteral("玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"));
    // A value that rounds to zero is not negative.
    EXPECT_EQ(AmountToChineseCapital(-0.001), QStringLiteral("整"));
}
