#include "core/db/db.h"
#include "core/report/pdf_batch.h"
#include "core/report/printers.h"
#include "printing/document_numbers.h"
#include "tests/support/child_process.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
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

// No printer installed: the PDF printer is the current one.
class NoPrinters : public PrintSystem {
public:
    QStringList printers() const override { return {}; }
    QString defaultPrinter() const override { return {}; }
    void openPrinter(const QString&) override {}
    int queuedJobs(const QString&) override { return 0; }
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

// A run printing into one PDF file, killed after a document's number was committed and before
// its page was written: the next start names that number among the documents to print again.
TEST_P(DocumentNumbersTest, AKilledPdfRunNamesTheNumberItCommitted)
{
    PrintSystem::install(std::make_unique<NoPrinters>());
    const struct Restore {
        ~Restore() { PrintSystem::install(nullptr); }
    } restore;
    test::ScopedProgramFolder folder;
    test::ScopedClock clock(QDateTime(QDate(2026, 12, 1), QTime(17, 0, 5)));
    const QString print = folder.path() + "print/";
    const QString killed = print + "发票打印_20261130_090000.pdf.part";
    {
        PdfBatch batch("发票打印");
        const PdfBatch::Use use(&batch);
        QString box = "41";
        const auto stamped = StampNumbered(db(), box, [&]() -> std::optional<NumberedDocument> {
            ClaimDocumentNumbers(db(), counter, box, 1);
            return NumberedDocument{PadDocumentNumber(box), [] {}};
        });
        ASSERT_TRUE(stamped.has_value());
        EXPECT_EQ(stored(), "101");
        // Killed here: the run's files as a killed program leaves them, its lock naming a process
        // that is gone.
        const QString part = print + "发票打印_20261201_170005.pdf.part";
        ASSERT_TRUE(QFile::exists(part));
        ASSERT_TRUE(QFile::copy(part, killed));
        ASSERT_TRUE(QFile::copy(part + ".list", killed + ".list"));
        const std::string gone = test::runCommand("sh -c 'echo $$'");
        QFile lock(killed + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::fromStdString(gone).trimmed() + "\nravik\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    EXPECT_EQ(AbandonedPdfMessage(), "上次打印没有完成，PDF文件没有写完，已经删除：" + print + "发票打印_20261130_090000.pdf\n"
                                     "这些票据没有保存下来，请重新打印：发票打印 0000100");
    EXPECT_TRUE(QDir(print).entryList(QDir::Files).isEmpty()); // the run that went on left nothing either
}

RAVIK_DB_TEST_SUITE(DocumentNumbersTest);
