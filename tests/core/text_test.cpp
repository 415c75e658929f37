#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"

#include <climits>
#include <cmath>
#include <functional>
#include <iomanip>
#include <vector>

#include <gtest/gtest.h>

using namespace ravik;

// Lengths that decide behaviour must count GBK bytes, and text must survive the round trip.
TEST(Gbk, EncodesChineseAsTwoBytesAndRoundTrips)
{
    EXPECT_EQ(toGbk(QStringLiteral("水表")), QByteArray("\xCB\xAE\xB1\xED"));
    EXPECT_EQ(fromGbk(QByteArray("\xCB\xAE\xB1\xED")), QStringLiteral("水表"));
    EXPECT_EQ(gbkLength(QStringLiteral("服务器=")), 7);
    EXPECT_EQ(gbkLength(QStringLiteral("通信口=com")), 10);
    EXPECT_EQ(gbkLength(QString()), 0);
    const QString mixed = QStringLiteral("A1号线-张三 €");
    EXPECT_EQ(fromGbk(toGbk(mixed)), mixed);
}

// A character GBK lacks or a broken byte must not stop the conversion or shift what follows.
TEST(Gbk, ReplacesWhatCannotBeConverted)
{
    EXPECT_EQ(toGbk(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(fromGbk(QByteArray("a\xFF" "b")), QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(fromGbk(QByteArray("ab\xCB")), QStringLiteral("ab\uFFFD"));
}

// A cut text must never end in half a character.
TEST(Gbk, LeftCutsOnCharacterBoundary)
{
    EXPECT_EQ(gbkLeft(QStringLiteral("a水表"), 4), QByteArray("a\xCB\xAE"));
    EXPECT_EQ(gbkLeft(QStringLiteral("a水表"), 5), QByteArray("a\xCB\xAE\xB1\xED"));
    EXPECT_EQ(gbkLeft(QStringLiteral("水"), 1), QByteArray());
}

// The patterns round the decimal value half away from zero, not the binary double.
TEST(NumberFormat, PatternsRoundTheDecimalValue)
{
    struct Case {
        double value;
        const char* f00;
        const char* hash00;
        const char* f0;
    };
    const Case cases[] = {
        {0.125, "0.13", ".13", "0"},       {2.675, "2.68", "2.68", "3"},     {1.005, "1.01", "1.01", "1"},
        {0.5, "0.50", ".50", "1"},         {0.0, "0.00", ".00", "0"},        {12.3, "12.30", "12.30", "12"},
        {-0.125, "-0.13", "-.13", "0"},   {-2.5, "-2.50", "-2.50", "-3"},   {-0.001, "0.00", ".00", "0"},
        {0.1 + 0.2, "0.30", ".30", "0"},   {0.35 * 3.5, "1.23", "1.23", "1"}, // product 1.2249999999999999
        {1.15 * 3, "3.45", "3.45", "3"},   {1234567.895, "1234567.90", "1234567.90", "1234568"},
        {99.995, "100.00", "100.00", "100"}, {1e20, "100000000000000000000.00", "100000000000000000000.00",
                                              "100000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format00(c.value), QString::fromLatin1(c.f00));
        EXPECT_EQ(formatHash00(c.value), QString::fromLatin1(c.hash00));
        EXPECT_EQ(format0(c.value), QString::fromLatin1(c.f0));
    }
}

TEST(NumberFormat, PlainIsTheShortestText)
{
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"}, {2.0, "2"},   {1.38, "1.38"}, {0.0, "0"},           {-0.03, "-0.03"},
        {0.1 + 0.2, "0.3"}, {1e15, "1000000000000000"}, {123456.7891, "123456.7891"}, {1e-7, "0.0000001"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatPlain(value), QString::fromLatin1(text)) << value;
}

// A volume shows two decimals at most, rounded on its decimal value, without float noise.
TEST(NumberFormat, VolumesShowTheirDecimalsUpToTwo)
{
    const std::pair<double, const char*> cases[] = {
        {145.5, "145.5"}, {2500.3 + 5.42, "2505.72"}, {3500.0, "3500"}, {0.125, "0.13"},
        {-0.004, "0"},    {11090.774999999998, "11090.78"}, {1000.3 - 999.1, "1.2"}, {-2.5, "-2.5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatVolume(value), QString::fromLatin1(text)) << value;
}

// Box texts are read as four-decimal fixed point; anything else is not a number.
TEST(Money, ParsesBoxTexts)
{
    const std::pair<const char*, std::int64_t> good[] = {
        {"12.5", 125000},   {" -3 ", -30000}, {".25", 2500},       {"5.", 50000},     {"+0.0001", 1},
        {"1e3", 10000000},  {"0.00005", 1},   {"-0.00005", -1},    {"1.23456", 12346}, {"007", 70000},
        {"922337203685477.5807", INT64_MAX},
    };
    for (const auto& [text, raw] : good) {
        const auto m = Money::parse(QString::fromLatin1(text), Rounding::HalfAwayFromZero);
        ASSERT_TRUE(m.has_value()) << text;
        EXPECT_EQ(m->raw(), raw) << text;
    }
    for (const char* bad : {"", " ", "-", ".", "1,5", "1.2.3", "abc", "1e", "12a", "922337203685477.5808", "1e99"})
        EXPECT_FALSE(Money::parse(QString::fromLatin1(bad), Rounding::HalfAwayFromZero).has_value()) << bad;
    EXPECT_EQ(Money::parse(u"0.00005", Rounding::HalfToEven)->raw(), 0);
    EXPECT_EQ(Money::parse(u"0.00015", Rounding::HalfToEven)->raw(), 2);
    EXPECT_EQ(Money::parse(u"0.00019", Rounding::TowardZero)->raw(), 1);
}

// Floating columns convert through their decimal value, so 2.675 is 2.675 and not 2.67499...
TEST(Money, ConvertsFromAndToDouble)
{
    EXPECT_EQ(Money::fromDouble(2.675, Rounding::HalfAwayFromZero).raw(), 26750);
    EXPECT_EQ(Money::fromDouble(0.12345, Rounding::HalfAwayFromZero).raw(), 1235);
    EXPECT_EQ(Money::fromDouble(-0.12345, Rounding::HalfAwayFromZero).raw(), -1235);
    EXPECT_EQ(Money::fromDouble(0.12345, Rounding::HalfToEven).raw(), 1234);
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2, Rounding::HalfAwayFromZero).raw(), 3000);
    EXPECT_THROW(Money::fromDouble(std::nan(""), Rounding::HalfAwayFromZero), UserError);
    EXPECT_THROW(Money::fromDouble(1e300, Rounding::HalfAwayFromZero), UserError);
    EXPECT_DOUBLE_EQ(Money::fromRaw(125000).toDouble(), 12.5);
}

// Guards the quick path for values of at most four decimals against giving another amount than
// the value's decimal does: sums of tenths, halves at the fifth decimal, values near its limit.
TEST(Money, QuickConversionAgreesWithTheDecimalValue)
{
    std::vector<double> values{0.1 + 0.2, 2.675, 0.00005, -0.00005, 1.00005, 9999999999.9999, -9999999999.9999, 1e10, 123456.78905,
                               -0.0, 4503599627.3705, 0.30000000000000004};
    std::uint64_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        const double whole = double(std::int64_t(x >> 20) % 2000000000000) / 10000.0;
        values.push_back(i % 3 == 0 ? whole : i % 3 == 1 ? whole / 7.0 : whole * 0.1 + 0.2);
    }
    for (const double v : values)
        for (const Rounding r : {Rounding::HalfAwayFromZero, Rounding::HalfToEven})
            ASSERT_EQ(Money::fromDouble(v, r).raw(), Money::fromDouble(v, 4, r).raw()) << std::setprecision(17) << v;
}

TEST(Money, FormatsAndComputesWithoutDoubles)
{
    EXPECT_EQ(Money::fromRaw(1250).format00(), "0.13");
    EXPECT_EQ(Money::fromRaw(-1250).format00(), "-0.13");
    EXPECT_EQ(Money::fromRaw(-49).format00(), "0.00");
    EXPECT_EQ(Money::fromRaw(123456789).format00(), "12345.68");
    EXPECT_EQ(Money::fromRaw(125000).formatPlain(), "12.5");
    EXPECT_EQ(Money::fromRaw(200000).formatPlain(), "20");
    EXPECT_EQ(Money::fromRaw(-1).formatPlain(), "-0.0001");
    EXPECT_EQ(Money::fromRaw(0).formatPlain(), "0");

    const Money volume = *Money::parse(u"12.5", Rounding::HalfAwayFromZero);
    const Money price = *Money::parse(u"1.37", Rounding::HalfAwayFromZero);
    EXPECT_EQ(volume.times(price, Rounding::HalfAwayFromZero).formatPlain(), "17.125");
    EXPECT_EQ(Money::fromRaw(12345).times(Money::fromRaw(5000), Rounding::HalfAwayFromZero).raw(), 6173);
    EXPECT_EQ(Money::fromRaw(12345).times(Money::fromRaw(5000), Rounding::HalfToEven).raw(), 6172);
    EXPECT_EQ(Money::fromRaw(-12345).times(Money::fromRaw(5000), Rounding::HalfAwayFromZero).raw(), -6173);
    EXPECT_EQ(Money::fromRaw(10000).dividedBy(3, Rounding::HalfAwayFromZero).raw(), 3333);
    EXPECT_EQ(Money::fromRaw(-20000).dividedBy(3, Rounding::HalfAwayFromZero).raw(), -6667);
    EXPECT_EQ(Money::fromRaw(20000).dividedBy(-3, Rounding::HalfAwayFromZero).raw(), -6667);
    EXPECT_THROW(Money::fromRaw(1).dividedBy(0, Rounding::HalfAwayFromZero), UserError);
    EXPECT_EQ(Money::fromRaw(26750).roundedTo(2, Rounding::HalfAwayFromZero).raw(), 26800);
    EXPECT_EQ(Money::fromRaw(-26750).roundedTo(2, Rounding::HalfAwayFromZero).raw(), -26800);
    EXPECT_EQ(Money::fromRaw(26750).roundedTo(0, Rounding::TowardZero).raw(), 20000);
    EXPECT_EQ((Money::fromCents(150) * 3).format00(), "4.50");
}

// Sums and differences used to wrap round silently (a returned reading of -9e14 plus a meter-change
// volume of -9e14 became an amount of 102,751,136,953,199.88); they refuse as times() does.
TEST(Money, SumsDifferencesAndMultiplesRefuseWhatTheyCannotHold)
{
    const Money top = Money::fromRaw(INT64_MAX), bottom = Money::fromRaw(INT64_MIN), one = Money::fromRaw(1);
    const Money reading = Money::fromDouble(-9e14, Rounding::HalfAwayFromZero);
    const std::function<Money()> overflowing[] = {
        [&] { return reading + reading; },
        [&] { return top + one; },
        [&] { return bottom - one; },
        [&] { return one - bottom; },
        [&] { return -bottom; },
        [&] { return top * 2; },
        [&] { return bottom * -1; },
        [&] { Money m = top; return m += one; },
        [&] { Money m = bottom; return m -= one; },
        [&] { return top.roundedTo(0, Rounding::HalfAwayFromZero); }, // ...477.5807 rounds up past the top
        [&] { return reading.times(Money::fromWhole(10000), Rounding::HalfAwayFromZero, 2); },
    };
    for (std::size_t i = 0; i < std::size(overflowing); ++i)
        EXPECT_THROW(overflowing[i](), UserError) << i;
    // The edges themselves still compute.
    EXPECT_EQ((top - one + one).raw(), INT64_MAX);
    EXPECT_EQ((bottom + one - one).raw(), INT64_MIN);
    EXPECT_EQ((-top).raw(), -INT64_MAX);
    EXPECT_EQ((reading - reading).raw(), 0);
}

// A quotient or a product rounded to cents is rounded once: 10.0049 / 3 is 3.33, not 3.3350 then 3.34.
TEST(Money, RoundsOnceToFewerDecimals)
{
    struct Case {
        double value;
        int decimals;
        std::int64_t raw;
    };
    for (const Case& c : {Case{10.0049 / 3, 2, 33300}, Case{10.0 / 3, 2, 33300}, Case{2.675, 2, 26800}, Case{-2.675, 2, -26800},
                          Case{0.125, 2, 1300}, Case{3.33496, 4, 33350}, Case{7.5, 0, 80000}})
        EXPECT_EQ(Money::fromDouble(c.value, c.decimals, Rounding::HalfAwayFromZero).raw(), c.raw) << c.value;
    EXPECT_THROW(Money::fromDouble(1e300, 2, Rounding::HalfAwayFromZero), UserError);
    // 3.0231 x 1.5001 = 4.53495231: to cents at once 4.53; through 4.5350 it would be 4.54.
    const Money a = Money::fromRaw(30231), b = Money::fromRaw(15001);
    EXPECT_EQ(a.times(b, Rounding::HalfAwayFromZero, 2).raw(), 45300);
    EXPECT_EQ(a.times(b, Rounding::HalfAwayFromZero).raw(), 45350);
}
