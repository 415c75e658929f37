#include "accounts/pinyin.h"
#include "core/text/gbk.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace ravik {
namespace {

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int c : b)
        out += char(c);
    return out;
}

// Characters clerks know by their readings, and both regions' ends, must give these letters.
TEST(Pinyin, CharacterEntries)
{
    const struct {
        int lead, trail;
        const char* first;
        const char* all;
    } cases[] = {
        {0xB0, 0xA1, "a", "a"},   // 啊, first entry of the first table
        {0xB0, 0xA2, "a", "ae"},  // 阿
        {0xB3, 0xA4, "c", "cz"},  // 长
        {0xB5, 0xA5, "d", "dcs"}, // 单
        {0xC0, 0xD6, "l", "ly"},  // 乐
        {0xD0, 0xD0, "x", "xh"},  // 行
        {0xD6, 0xD8, "z", "zc"},  // 重
        {0xC8, 0xFD, "s", "s"},   // 三
        {0x86, 0xCE, "d", "dcs"}, // 單, an extension table
        {0xD7, 0xFE, " ", " "},   // unassigned end of the first table
        {0xFD, 0xA0, " ", " "},   // unassigned end of the last table
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PinyinOfChar(char(c.lead), char(c.trail), true), QByteArray(c.first)) << std::hex << c.lead << c.trail;
        EXPECT_EQ(PinyinOfChar(char(c.lead), char(c.trail), false), QByteArray(c.all)) << std::hex << c.lead << c.trail;
    }
    // Codes without a table come back as they are.
    EXPECT_EQ(PinyinOfChar(char(0xA1), char(0xA3), false), bytes({0xA1, 0xA3}));
    EXPECT_EQ(PinyinOfChar(char(0xAA), char(0x40), true), bytes({0xAA, 0x40}));
    EXPECT_EQ(PinyinOfChar(char(0xFE), char(0x50), true), bytes({0xFE, 0x50}));
}

// Every Chinese character gives one letter; everything else passes through unchanged.
TEST(Pinyin, InitialsOfTexts)
{
    const struct {
        const char* text;
        const char* initials;
    } cases[] = {
        {"", ""},
        {"abc 12 XY", "abc 12 XY"},
        {"长三", "cs"},
        {"张三路12号", "zsl12h"},
        {"单位（东区）", "dw（dq）"},
        {"重庆a", "zqa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinyinInitials(QString::fromUtf8(c.text)), QString::fromUtf8(c.initials)) << c.text;

    // A lone lead byte at the end and a lead byte 0x80 are copied unchanged.
    EXPECT_EQ(PinyinInitials(bytes({'a', 0xB3})), bytes({'a', 0xB3}));
    EXPECT_EQ(PinyinInitials(bytes({0x80, 0x41, 'b'})), bytes({0x80, 0x41, 'b'}));
    EXPECT_EQ(PinyinInitials(bytes({0xB3, 0xA4, 0xC8, 0xFD})), QByteArray("cs"));
}

// Each table region maps onto its own table: a character of every table gives a letter.
TEST(Pinyin, EveryRegionHasLetters)
{
    for (const char* ch : {"啊", "亍", "帯", "丂", "癅", "鞡"}) {
        const QByteArray g = toGbk(QString::fromUtf8(ch));
        ASSERT_EQ(g.size(), 2);
        const QByteArray letter = PinyinOfChar(g[0], g[1], true);
        ASSERT_EQ(letter.size(), 1) << ch;
        EXPECT_TRUE(letter[0] >= 'a' && letter[0] <= 'z') << ch;
    }
}

// Five GBK characters had no reading in the source list and gave a blank in the pinyin code; every
// character of the five tables now gives a letter, and only the ten unassigned codes a blank.
TEST(Pinyin, EveryAssignedCharacterHasAnInitial)
{
    const struct {
        const char* ch;
        const char* initial;
    } named[] = {{"兙", "s"}, {"兡", "b"}, {"嗧", "j"}, {"桛", "n"}, {"烪", "g"}};
    for (const auto& c : named)
        EXPECT_EQ(PinyinInitials(QString::fromUtf8(c.ch)), QString::fromUtf8(c.initial)) << c.ch;

    const struct {
        int lead0, lead1, trail0, trail1;
    } regions[] = {{0xB0, 0xD7, 0xA1, 0xFE}, {0xD8, 0xF7, 0xA1, 0xFE}, {0x81, 0xA0, 0xA1, 0xFE}, {0x81, 0xA0, 0x40, 0xA0}, {0xB0, 0xFD, 0x40, 0xA0}};
    QStringList blank;
    for (const auto& r : regions)
        for (int lead = r.lead0; lead <= r.lead1; ++lead)
            for (int trail = r.trail0; trail <= r.trail1; ++trail) {
                if (trail == 0x7F)
                    continue;
                const QByteArray letter = PinyinOfChar(char(lead), char(trail), true);
                if (letter == " ")
                    blank << QString::number(lead * 256 + trail, 16).toUpper();
                else
                    EXPECT_TRUE(letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') << std::hex << lead << trail;
            }
    EXPECT_EQ(blank, (QStringList{"D7FA", "D7FB", "D7FC", "D7FD", "D7FE", "FD9C", "FD9D", "FD9E", "FD9F", "FDA0"}));
}

// The stored code is cut to the 20 letters the column holds, at registration and modification alike.
TEST(Pinyin, CodeKeepsTwentyLetters)
{
    EXPECT_EQ(PinyinCode(QString::fromUtf8("张三")), "ZS");
    EXPECT_EQ(PinyinCode(QString(25, QChar(0x4E09))), QString(20, QLatin1Char('S'))); // 三 x 25
}

} // namespace
} // namespace ravik
