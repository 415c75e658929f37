#include "core/db/db.h"
#include "printing/document_numbers.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

using namespace ravik;

namespace {

class DocumentNumbersTest : public test::DbTest {
protected:
    void SetUp() override
    {
        test::DbTest::SetUp();
        db().exec("insert into BMJL (BMDM, BMSM, BMKKFP) values ('1', '营业', '100')");
    }
    QString stored() { return db().scalar("select BMKKFP from BMJL where BMDM='1'").toString(); }
    const CounterRow counter = departmentCounter("1", "BMKKFP");
};

} // namespace

TEST(DocumentNumbers, BoxTextsPadAndAdvance)
{
    EXPECT_EQ(PadDocumentNumber("5"), "0000005");
    EXPECT_EQ(PadDocumentNumber("12345678"), "12345678");
    EXPECT_EQ(PadDocumentNumber("42", 8), "00000042");
    EXPECT_EQ(AdvanceNumberText("0001234"), "1235");
    EXPECT_EQ(AdvanceNumberText(" 9 "), "10");
    for (const char* bad : {"", "12a", "1.5", "--1", "1234567890123456789"})
        EXPECT_THROW(AdvanceNumberText(QString::fromLatin1(bad)), UserError) << bad;
}

// The number printed is the larger of the box and the counter, and the counter moves past it.
TEST_P(DocumentNumbersTest, ClaimTakesTheLargerOfBoxAndCounter)
{
    QString box = "41";
    ClaimDocumentNumbers(db(), counter, box, 1);
    EXPECT_EQ(box, "100"); // another window had issued up to 99
    EXPECT_EQ(stored(), "101");
    box = "0000500";
    ClaimDocumentNumbers(db(), counter, box, 3);
    EXPECT_EQ(box, "0000500"); // typed ahead: kept as typed
    EXPECT_EQ(stored(), "503");
}

// A box written back never lowers the counter, so no number is issued twice.
TEST_P(DocumentNumbersTest, WriteBackNeverLowersTheCounter)
{
    WriteBackCounter(db(), counter, "90");
    EXPECT_EQ(stored(), "100");
    WriteBackCounter(db(), counter, "0000120");
    EXPECT_EQ(stored(), "120");
    WriteBackCounter(db(), counter, "x");
    EXPECT_EQ(stored(), "120");
    EXPECT_EQ(DepartmentValue(db(), "1", "BMKKFP"), QString("120"));
    EXPECT_FALSE(DepartmentValue(db(), "Z", "BMKKFP").has_value());
}

// Two workstations printing from the same box value and counter never print the same number.
TEST_P(DocumentNumbersTest, TwoConnectionsNeverClaimTheSameNumber)
{
    auto other = testDb_->open();
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        QString a = "100", b = "100";
        Transaction ta(db());
        ClaimDocumentNumbers(db(), counter, a, 2);
        ta.commit();
        Transaction tb(*other);
        ClaimDocumentNumbers(*other, counter, b, 2);
        tb.commit();
        EXPECT_FALSE(seen.contains(a));
        EXPECT_FALSE(seen.contains(b));
        EXPECT_NE(a, b);
        seen << a << QString::number(a.toLongLong() + 1) << b << QString::number(b.toLongLong() + 1);
    }
}

RAVIK_DB_TEST_SUITE(DocumentNumbersTest);
