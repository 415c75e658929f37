// Text to dBASE table: field lines, data lines split by a separator or in columns.
#include "commands_fixture.h"

#include "handheld/core/text_to_dbf.h"

namespace qmtest {
namespace {

const dbase::DbfDate kDay{2024, 3, 5};

// The table of NAME:C 8,0 and QTY:N 5,2 with the given records, worked out by hand.
std::string expected_table(const std::vector<std::string>& records)
{
    std::string t;
    t += std::string("\x03\x7C\x03\x05", 4);
    t += char(records.size()) + std::string(3, '\0');
    t += std::string("\x61\x00\x0E\x00", 4) + std::string(20, '\0');
    t += "NAME" + std::string(7, '\0') + "C" + std::string(4, '\0') + "\x08" + std::string(15, '\0');
    t += "QTY" + std::string(8, '\0') + "N" + std::string(4, '\0') + "\x05\x02" + std::string(14, '\0');
    t += "\x0D";
    for (const auto& r : records)
        t += r;
    return t + "\x1A";
}

class TextToDbfTest : public CommandTest {
protected:
    int convert(const std::string& text, int separator)
    {
        spit(folder() + "/in.txt", text);
        return qm::txttodbf((folder() + "/in.txt").c_str(), table().c_str(), separator, kDay);
    }
    std::string table() const { return folder() + "/out.dbf"; }
};

TEST_F(TextToDbfTest, TablesByteForByte)
{
    struct Case {
        const char* name;
        std::string text;
        int separator;
        std::vector<std::string> records;
    };
    const std::string fields = "NAME:C 8,0\nQTY:N 5,2\n\n";
    const Case cases[] = {
        {"separator", fields + "Smith|12.50\n", '|', {" Smith   12.50"}},
        {"fixed columns", fields + "Smith   12.50 and more\n", 0, {" Smith   12.50"}},
        {"CR LF and no final break", "NAME:C 8,0\r\nQTY:N 5,2\r\n\r\nSmith|12.50\r\nJones|1", '|',
         {" Smith   12.50", " Jones   1    "}},
        {"doubled separator is one character", fields + "a||b|7\n", '|', {" a|b     7    "}},
        {"line ending early leaves blanks", fields + "Li\n", '|', {" Li           "}},
        {"no data lines", fields, '|', {}},
        {"separator in the low byte", fields + "x;1\n", 0x100 + ';', {" x       1    "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.text, c.separator), 1) << c.name;
        EXPECT_EQ(slurp(table()), expected_table(c.records)) << c.name;
    }
}

TEST_F(TextToDbfTest, FormErrorsLeaveNoTable)
{
    std::string many_fields, wide_fields;
    for (int i = 0; i < 51; ++i)
        many_fields += "F" + std::to_string(i) + ":C 1\n";
    for (int i = 0; i < 21; ++i)
        wide_fields += "W" + std::to_string(i) + ":C 250\n";
    struct Case {
        const char* name;
        std::string text;
        int separator;
    };
    const std::string fields = "NAME:C 8,0\nQTY:N 5,2\n\n";
    const Case cases[] = {
        {"too short for columns", fields + "Smith|12.50\n", 0},
        {"value wider than its field", fields + "Smithsons|1\n", '|'},
        {"more values than fields", fields + "a|b|c\n", '|'},
        {"field line without colon", "NAME C 8\n\nx\n", '|'},
        {"field line without type", "NAME:\n\nx\n", '|'},
        {"name over ten characters", "ELEVENCHARS:C 8\n\nx\n", '|'},
        {"more than fifty fields", many_fields + "\nx\n", '|'},
        {"record over 5120 bytes", wide_fields + "\nx\n", '|'},
        {"line over 5119 characters", fields + std::string(5200, 'x') + "\n", 0},
    };
    for (const auto& c : cases) {
        std::remove(table().c_str());
        EXPECT_EQ(convert(c.text, c.separator), 123) << c.name;
        EXPECT_FALSE(exists(table())) << c.name;
    }
    EXPECT_FALSE(temporary_left(table()));
}

TEST_F(TextToDbfTest, FilesThatCannotBeOpened)
{
    EXPECT_EQ(qm::txttodbf((folder() + "/missing.txt").c_str(), table().c_str(), '|'), 203);
    spit(folder() + "/in.txt", "A:C 1\n\nx\n");
    EXPECT_EQ(qm::txttodbf((folder() + "/in.txt").c_str(), (folder() + "/no/such/dir.dbf").c_str(), '|'), 203);
}

// The table reads back through the dBASE module.
TEST_F(TextToDbfTest, ReadsBackAsATable)
{
    ASSERT_EQ(convert("NAME:C 8,0\nQTY:N 5,2\n\nSmith|12.50\nJones|3\n", '|'), 1);
    auto t = dbase::DbfTable::open(table());
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.value(1, "NAME"), "Jones");
    EXPECT_EQ(t.number(0, "QTY").value_or(0), 12.5);
}

} // namespace
} // namespace qmtest
