// Index files for the terminal, compared byte for byte with files worked out by hand.
#include "handheld/core/dbf_index.h"
#include "tests/support/byte_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using ravik::test::bytes;
using ravik::test::slurp;

// A dBASE III file with fields ID (C 3) and NAME (C 4), written byte by byte so that the
// fixture does not depend on the table module.
std::string smallTable(const std::vector<std::string>& records)
{
    std::string t = bytes({0x03, 126, 12, 17});
    const auto n = records.size();
    t += bytes({int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF), 0, 97, 0, 8, 0});
    t += std::string(20, '\0');
    std::string d1(32, '\0'), d2(32, '\0');
    d1.replace(0, 2, "ID");
    d1[11] = 'C';
    d1[16] = 3;
    d2.replace(0, 4, "NAME");
    d2[11] = 'C';
    d2[16] = 4;
    t += d1 + d2 + "\r";
    for (const auto& r : records) t += r;
    return t + "\x1A";
}

const std::vector<std::string> kFour = {" B01ZHAO", " A02QIAN", " C03SUN ", "*A01LI  "};

class DbfIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    void writeTable(const std::string& name, const std::string& content)
    {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string build(qm::dbf_indexer& ix, int field)
    {
        ix.fixed_date_text = "2026/12/17";
        EXPECT_TRUE(ix.load_dbf(path("data.dbf")));
        EXPECT_TRUE(ix.build_index_file(path("data.id"), "data.dbf", field));
        return slurp(path("data.id"));
    }
};

// Small tables get the 2-byte form: blank-padded name, date, width, entries sorted by key
// (the deleted record indexed like the others).
TEST_F(DbfIndexTest, SmallTableGivesTheTwoByteForm)
{
    writeTable("data.dbf", smallTable(kFour));
    qm::dbf_indexer ix;  // defaults pick 0, hot 1: both dropped for the 2-byte form
    std::string expected = std::string(12, ' ') + "data.dbf" + "2026/12/17" + std::string(6, ' ') + bytes({5, 0});
    expected += "A01" + bytes({3, 0}) + "A02" + bytes({1, 0}) + "B01" + bytes({0, 0}) + "C03" + bytes({2, 0});
    EXPECT_EQ(build(ix, 0), expected);
    EXPECT_EQ(ix.entry_count, 4u);
    EXPECT_EQ(ix.hot, 0);
}

// The 4-byte form with a hot table; four entries are fewer than one sample holds, so the
// sampling step must still advance (step 1) and end.
TEST_F(DbfIndexTest, FourByteFormWithHotTableOnFewEntries)
{
    writeTable("data.dbf", smallTable(kFour));
    qm::dbf_indexer ix;
    ix.index32 = 1;
    std::string expected = "32" + bytes({1, 0}) + "data.dbf" + std::string(16, '\0') + "2026/12/17" +
                           std::string(6, '\0');
    expected += bytes({4, 0, 0, 0, 4, 0, 0, 0, 0x03, 0x01, 0, 0, 3, 0, 4, 0, 100, 0, 0, 0}) + std::string(8, '\0');
    expected += "A01" + bytes({3, 0, 0, 0}) + "A02" + bytes({1, 0, 0, 0}) + "B01" + bytes({0, 0, 0, 0}) +
                "C03" + bytes({2, 0, 0, 0});
    // Hot samples carry the position in the sorted list, not the record number.
    expected += "A01" + bytes({0, 0, 0, 0}) + "A02" + bytes({1, 0, 0, 0}) + "B01" + bytes({2, 0, 0, 0}) +
                "C03" + bytes({3, 0, 0, 0});
    EXPECT_EQ(build(ix, 0), expected);
}

// pick 2 takes records 0 and 3, then the last record 4 as well; flags carry 0x400; no hot table.
TEST_F(DbfIndexTest, PickTakesEveryNthRecordAndTheLast)
{
    writeTable("data.dbf", smallTable({" 005EEEE", " 004DDDD", " 003CCCC", " 002BBBB", " 001AAAA"}));
    qm::dbf_indexer ix;
    ix.index32 = 1;
    ix.pick = 2;
    ix.hot = 0;
    std::string expected = "32" + bytes({1, 0}) + "data.dbf" + std::string(16, '\0') + "2026/12/17" +
                           std::string(6, '\0');
    expected += bytes({5, 0, 0, 0, 3, 0, 0, 0, 0x03, 0x04, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}) + std::string(8, '\0');
    expected += "AAAA" + bytes({4, 0, 0, 0}) + "BBBB" + bytes({3, 0, 0, 0}) + "EEEE" + bytes({0, 0, 0, 0});
    EXPECT_EQ(build(ix, 1), expected);
}

// 50000 records of a 12-byte key: 4-byte form by size, one sample every 48 entries plus the last.
TEST_F(DbfIndexTest, LargeTableHotSamplesEvery48Entries)
{
    const int n = 50000;
    std::string t = bytes({0x03, 126, 12, 17, n & 0xFF, (n >> 8) & 0xFF, 0, 0, 65, 0, 13, 0}) + std::string(20, '\0');
    std::string d(32, '\0');
    d.replace(0, 3, "KEY");
    d[11] = 'C';
    d[16] = 12;
    t += d + "\r";
    char key[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(key, sizeof key, " %012d", n - 1 - i);  // descending keys: sorted position = n-1-record
        t += key;
    }
    writeTable("data.dbf", t + "\x1A");
    qm::dbf_indexer ix;
    std::string file = build(ix, 0);
    const std::size_t entries = 72 + 16u * n;
    ASSERT_EQ(file.size(), entries + 16u * 1043);
    EXPECT_EQ(file.substr(52, 12), bytes({0x03, 0x01, 0, 0, 12, 0, 0x13, 0x04}) +
                                       bytes({int(entries & 0xFF), int((entries >> 8) & 0xFF),
                                              int((entries >> 16) & 0xFF), 0}));
    EXPECT_EQ(file.substr(entries + 16, 16), "000000000048" + bytes({48, 0, 0, 0}));
    EXPECT_EQ(file.substr(entries + 16 * 1041, 16), "000000049968" + bytes({0x30, 0xC3, 0, 0}));
    EXPECT_EQ(file.substr(entries + 16 * 1042, 16), "000000049999" + bytes({0x4F, 0xC3, 0, 0}));
    // First entry: key 0 belongs to the last record.
    EXPECT_EQ(file.substr(72, 16), "000000000000" + bytes({0x4F, 0xC3, 0, 0}));
}

// Headers beyond the limits and fields out of range make the build fail.
TEST_F(DbfIndexTest, LimitsAndFieldRangeFail)
{
    std::string table = smallTable(kFour);
    qm::dbf_indexer ix;
    std::string badHeader = table;
    badHeader[8] = char(4001 & 0xFF);
    badHeader[9] = char(4001 >> 8);
    writeTable("data.dbf", badHeader);
    EXPECT_FALSE(ix.load_dbf(path("data.dbf")));
    std::string badRecord = table;
    badRecord[10] = char(10000 & 0xFF);
    badRecord[11] = char(10000 >> 8);
    writeTable("data.dbf", badRecord);
    EXPECT_FALSE(ix.load_dbf(path("data.dbf")));
    writeTable("data.dbf", table);
    ASSERT_TRUE(ix.load_dbf(path("data.dbf")));
    EXPECT_FALSE(ix.build_index_file(path("data.id"), "data.dbf", 2));
    EXPECT_FALSE(ix.load_dbf(path("missing.dbf")));
    // A table whose records end before the header's count.
    writeTable("data.dbf", table.substr(0, table.size() - 10));
    ASSERT_TRUE(ix.load_dbf(path("data.dbf")));
    EXPECT_FALSE(ix.build_index_file(path("data.id"), "data.dbf", 0));
    // A damaged record count far beyond the file fails instead of reserving its entries.
    std::string hugeCount = table;
    for (int i = 4; i < 8; ++i) hugeCount[i] = char(0xFF);
    writeTable("data.dbf", hugeCount);
    ASSERT_TRUE(ix.load_dbf(path("data.dbf")));
    EXPECT_FALSE(ix.build_index_file(path("data.id"), "data.dbf", 0));
}

TEST(DbfIndexName, CutsNameAndExtension)
{
    EXPECT_EQ(qm::index_file_name("data.dbf", 1), "data.id1");
    EXPECT_EQ(qm::index_file_name("abcdefghijklmnopqrstuvwx.dbf", 3), "abcdefghijklmnop.id3");
}

}  // namespace
