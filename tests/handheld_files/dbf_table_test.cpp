// dBASE III tables of the handheld exchange: byte-exact files, templates, append and update.
#include "handheld/dbase/dbf_table.h"
#include "tests/support/byte_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using dbase::DbfDate;
using dbase::DbfField;
using dbase::DbfTable;

namespace {

using ravik::test::bytes;
using ravik::test::slurp;

std::string descriptor(const std::string& name, char type, int len, int dec)
{
    std::string d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = type;
    d[16] = char(len);
    d[17] = char(dec);
    return d;
}

const DbfDate kDay{2026, 12, 17};

class DbfTableTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const char* name) { return dir.filePath(name).toStdString(); }
};

// A table written by the module must be the dBASE III layout byte for byte, or the terminal
// and other dBASE readers misread it.
TEST_F(DbfTableTest, CreatedAndAppendedTableIsByteExactDbase3)
{
    {
        DbfTable t = DbfTable::create(path("data.dbf"),
                                      {{"XLBH", 'N', 4, 0}, {"HM", 'C', 6, 0}, {"SYXD", 'N', 7, 2}}, kDay);
        t.append(t.newRecord().setNumber("xlbh", 12).set("hm", "ab").setNumber("SYXD", 3.5), kDay);
        t.append(t.newRecord().set("HM", "abcdefgh").setNumber("SYXD", -1), kDay);
    }
    std::string expected = bytes({0x03, 126, 12, 17, 2, 0, 0, 0, 129, 0, 18, 0});
    expected += std::string(20, '\0');
    expected += descriptor("XLBH", 'N', 4, 0) + descriptor("HM", 'C', 6, 0) + descriptor("SYXD", 'N', 7, 2);
    expected += "\r";
    expected += std::string(" ") + "  12" + "ab    " + "   3.50";
    expected += std::string(" ") + "    " + "abcdef" + "  -1.00";
    expected += "\x1A";
    EXPECT_EQ(slurp(path("data.dbf")), expected);

    DbfTable r = DbfTable::open(path("data.dbf"));
    ASSERT_EQ(r.recordCount(), 2u);
    ASSERT_EQ(r.fields().size(), 3u);
    EXPECT_EQ(r.fields()[2].offset, 11u);
    EXPECT_EQ(r.value(0, "hm"), "ab");
    EXPECT_EQ(r.value(1, "XLBH"), "");
    EXPECT_EQ(r.number(0, "SYXD"), 3.5);
    EXPECT_FALSE(r.number(1, "XLBH").has_value());
    EXPECT_EQ(r.rawValue(1, 1), "abcdef");
}

// The exchange file is copied from its template afresh: the template's records must not come along,
// and later appends must land after the header of the copy.
TEST_F(DbfTableTest, TemplateCopyKeepsFieldsAndDropsRecords)
{
    {
        DbfTable tpl = DbfTable::create(path("tpl.dbf"), {{"TZH", 'C', 5, 0}, {"BYXD", 'N', 6, 1}}, kDay);
        tpl.append(tpl.newRecord().set("TZH", "old"), kDay);
    }
    {
        DbfTable t = DbfTable::createFromTemplate(path("tpl.dbf"), path("data.dbf"), {2027, 1, 2});
        EXPECT_EQ(t.recordCount(), 0u);
        t.append(t.newRecord().set("tzh", "00042").setNumber("byxd", 1234.56), {2027, 1, 2});
        t.update(0, "BYXD", "7.5", {2027, 1, 3});
        t.updateNumber(0, "byxd", 123456.0, {2027, 1, 3});  // does not fit: asterisks
    }
    std::string file = slurp(path("data.dbf"));
    std::string tpl = slurp(path("tpl.dbf"));
    ASSERT_EQ(file.size(), 97u + 12u + 1u);
    EXPECT_EQ(file.substr(8, 89), tpl.substr(8, 89));  // the header past date and record count
    EXPECT_EQ(file.substr(0, 8), bytes({0x03, 127, 1, 3, 1, 0, 0, 0}));
    EXPECT_EQ(file.substr(97), " 00042******\x1A");

    DbfTable t = DbfTable::open(path("data.dbf"), true);
    t.update(0, "BYXD", "7.5", kDay);
    EXPECT_EQ(t.rawValue(0, 1), "   7.5");
    EXPECT_THROW(t.update(1, "BYXD", "1"), dbase::DbfError);
    EXPECT_THROW(t.newRecord().set("NOPE", "x"), dbase::DbfError);
    EXPECT_EQ(t.fieldIndex("tzh"), 0);
}

TEST_F(DbfTableTest, NonTablesAreRefused)
{
    EXPECT_THROW(DbfTable::open(path("missing.dbf")), dbase::DbfError);
    std::ofstream(path("short.dbf"), std::ios::binary) << "\x03\x7e";
    EXPECT_THROW(DbfTable::open(path("short.dbf")), dbase::DbfError);
    DbfTable ro;
    {
        DbfTable t = DbfTable::create(path("a.dbf"), {{"A", 'C', 1, 0}}, kDay);
    }
    ro = DbfTable::open(path("a.dbf"));
    EXPECT_THROW(ro.append(ro.newRecord()), dbase::DbfError);
}

// Tables from outside: descriptors running past the record length are refused on opening with
// the module's own error (building or updating a record would reach into the next one), a field
// number out of range is the module's error too, and a year of the century reads as this century.
TEST_F(DbfTableTest, OutsideTablesAreCheckedOnOpening)
{
    std::string head = bytes({0x03, 26, 12, 17, 1, 0, 0, 0, 97, 0, 4, 0}) + std::string(20, '\0');
    std::string table = head + descriptor("A", 'C', 3, 0) + descriptor("B", 'C', 5, 0) + "\r" + " abc" + "\x1a";
    std::ofstream(path("long.dbf"), std::ios::binary) << table;
    EXPECT_THROW(DbfTable::open(path("long.dbf")), dbase::DbfError);

    table[10] = 9; // record length 9: 1 + 3 + 5
    std::ofstream(path("ok.dbf"), std::ios::binary | std::ios::trunc) << table << std::string(5, ' ');
    DbfTable t = DbfTable::open(path("ok.dbf"));
    EXPECT_EQ(t.header().lastUpdate.year, 2026);
    EXPECT_EQ(t.value(0, "A"), "abc");
    EXPECT_THROW(t.value(0, 7), dbase::DbfError);
    EXPECT_THROW(t.rawValue(0, -1), dbase::DbfError);
}

// A text cut to its field's width never ends inside a GBK character.
TEST(DbfText, CutAtAGbkCharacterBoundary)
{
    const std::string water = "\xcb\xae"; // "水" in GBK
    const struct {
        std::string text;
        int width;
        std::string stored;
    } cases[] = {
        {"a" + water + water, 4, "a" + water + " "},
        {water + water, 4, water + water},
        {water + water, 3, water + " "},
        {"ab" + water, 3, "ab "},
        {"abcd", 3, "abc"},
    };
    for (const auto& c : cases) {
        DbfField f{"T", 'C', std::uint8_t(c.width), 0, 1};
        EXPECT_EQ(DbfTable::formatText(f, c.text), c.stored) << c.text;
    }
}

}  // namespace
