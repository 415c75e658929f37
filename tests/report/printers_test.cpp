// The printer list, the current printer's queue length and its user paper size.
#include "core/report/pdf_batch.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "core/report/report.h"
#include "core/util/user_error.h"
#include "tests/support/child_process.h"
#include "tests/support/file_failures.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class FakePrintSystem : public PrintSystem {
public:
    QStringList installed;
    int jobs = 0;
    bool failOpen = false;
    QStringList opened;

    mutable int listed = 0; // times the list was asked for
    QStringList printers() const override
    {
        ++listed;
        return installed;
    }
    QString defaultPrinter() const override { return installed.value(0); }
    void openPrinter(const QString& name) override
    {
        opened << name;
        if (failOpen)
            throw UserError("打印机名无效。");
    }
    int queuedJobs(const QString&) override { return jobs; }
};

class PrintersTest : public ::testing::Test {
protected:
    FakePrintSystem* fake = nullptr;
    void install(QStringList printers)
    {
        auto f = std::make_unique<FakePrintSystem>();
        f->installed = std::move(printers);
        fake = f.get();
        PrintSystem::install(std::move(f));
    }
    void TearDown() override { PrintSystem::install(nullptr); }
};

const QByteArray kOnePage = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Name="T" Height="60" Top="0" Width="700"><TfrxMemoView Name="Memo1" Left="0" Top="0" Width="300" Height="20" Text="x"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)";

} // namespace

// Batch printing waits on the queue length; the count is capped at 1000 jobs.
TEST_F(PrintersTest, QueueJobCountIsCappedAt1000)
{
    install({"HP LaserJet", "Epson LQ"});
    const struct {
        int queued;
        int expected;
    } cases[] = {{0, 0}, {7, 7}, {1000, 1000}, {1001, 1000}, {1200, 1000}};
    SelectPrinter(1);
    for (const auto& c : cases) {
        fake->jobs = c.queued;
        EXPECT_EQ(PrintQueueJobCount(), c.expected) << c.queued;
    }
    EXPECT_EQ(fake->opened.last(), "Epson LQ");
}

// A printer the system cannot open stops the caller with the system's message.
TEST_F(PrintersTest, UnopenablePrinterReportsTheSystemMessage)
{
    install({"HP LaserJet"});
    fake->failOpen = true;
    SelectPrinter(0);
    try {
        PrintQueueJobCount();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "打印机名无效。");
    }
    EXPECT_THROW(OpenCurrentPrinter(), UserError);
}

// The list is the installed printers in order, then the PDF printer; a bad index is refused.
TEST_F(PrintersTest, ListEndsWithThePdfPrinter)
{
    install({"A", "B"});
    EXPECT_EQ(PrinterNames(), QStringList({"A", "B", "PDF"}));
    EXPECT_EQ(PdfPrinterIndex(), 2);
    EXPECT_EQ(CurrentPrinterIndex(), 0); // the system default
    EXPECT_THROW(SelectPrinter(3), UserError);
    EXPECT_THROW(SelectPrinter(-1), UserError);
    SelectPrinter(2);
    EXPECT_EQ(CurrentPrinterName(), "PDF");
    EXPECT_EQ(PrintQueueJobCount(), 0);
    EXPECT_TRUE(fake->opened.isEmpty()); // the PDF printer has no spooler queue

    // Whatever CUPS has installed here, the real list ends with the PDF printer too.
    PrintSystem::install(nullptr);
    EXPECT_EQ(PrinterNames().last(), "PDF");
    EXPECT_EQ(PdfPrinterIndex(), PrinterNames().size() - 1);
}

// With no printer installed, printing by the PDF printer's index writes a PDF under print/ and
// says where it went (the clerk could not find the files).
TEST_F(PrintersTest, WithoutPrintersThePdfPrinterWritesAFile)
{
    install({});
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    ASSERT_EQ(PrinterNames(), QStringList({"PDF"}));
    EXPECT_EQ(CurrentPrinterIndex(), 0);
    Report r = Report::fromXml(kOnePage, "发票");
    const QString file = r.print(0);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.startsWith(folder.path() + "print/")) << file.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    // A second job of the same second gets a file of its own.
    const QString second = r.print(0);
    EXPECT_NE(second, file);
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(prompter->notices, QStringList({"打印的PDF文件已保存为：" + file, "打印的PDF文件已保存为：" + second}));
    EXPECT_TRUE(prompter->shown.empty()); // nothing to answer

    // Documents printed within a batch's use go into its one file, without a word each.
    prompter->notices.clear();
    QString batchFile;
    {
        PdfBatch batch("发票打印");
        for (int i = 0; i < 3; ++i) {
            const PdfBatch::Use use(&batch);
            batchFile = r.print(0);
        }
        EXPECT_FALSE(QFile::exists(batchFile)); // under its temporary name until finished
        EXPECT_EQ(batch.finish(), batchFile);
        EXPECT_EQ(batch.pages(), 3);
    }
    EXPECT_TRUE(batchFile.startsWith(folder.path() + "print/发票打印_")) << batchFile.toStdString();
    QFile b(batchFile);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(b.readAll()).count(QRegularExpression("/Type\\s*/Page(?![a-zA-Z])")), 3);
    EXPECT_TRUE(prompter->notices.isEmpty());
    EXPECT_EQ(QDir(folder.path() + "print").entryList(QDir::Files).size(), 3); // no .part left
}

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString messageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const UserError& e) {
        return e.message();
    }
    return "no error";
}

} // namespace

// A PDF cut short by a full disk was reported as saved ("打印的PDF文件已保存为：…" of a file no
// reader opens) and a batch's documents were lost without a word; a folder refusing the file was
// called an invalid printer. Now the clerk reads why, the batch names its documents, and no file
// is left under a PDF's name.
TEST_F(PrintersTest, APdfTheDiskRefusesIsReportedAndLeavesNoFile)
{
    install({});
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    test::ScopedClock clock(QDateTime(QDate(2026, 12, 1), QTime(17, 0, 5)));
    Report r = Report::fromXml(kOnePage, "发票");
    const QString print = folder.path() + "print/";
    const QString single = print + "发票_20261201_170005.pdf";
    const qint64 size = QFileInfo(r.print(0)).size(); // written whole, to know where to cut it
    ASSERT_GT(size, 1000);
    QFile::remove(single);
    for (rlim_t limit : {rlim_t(0), rlim_t(size / 2)}) { // the file refused at once, or halfway
        QString message;
        {
            test::ScopedFileSizeLimit full(limit);
            message = messageOf([&] { r.print(0); });
        }
        EXPECT_EQ(message, "无法写入PDF文件：" + single + "（磁盘已满？）") << limit;
        EXPECT_EQ(filesIn(print), QStringList()) << limit;
        EXPECT_EQ(prompter->notices, QStringList{"打印的PDF文件已保存为：" + single}) << limit; // the whole one only
    }

    // A batch names what it held: numbered documents by number, the others by kind and count.
    QString batchMessage;
    {
        test::ScopedFileSizeLimit full(rlim_t(size / 2));
        PdfBatch batch("发票打印");
        const PdfBatch::Use use(&batch);
        batch.labelNext("0000041");
        r.print(0);
        batch.labelNext("0000042");
        r.print(0);
        r.print(0); // a second sheet of the same document
        batch.labelNext({});
        r.print(0);
        r.print(0);
        batchMessage = messageOf([&] { batch.finish(); });
        EXPECT_EQ(batch.finish(), QString()); // nothing left to finish
    }
    EXPECT_EQ(batchMessage, "无法写入PDF文件：" + print + "发票打印_20261201_170005.pdf（磁盘已满？）\n"
                            "这些票据没有保存下来，请重新打印：发票 0000041、发票 0000042、发票 2份");
    EXPECT_EQ(filesIn(print), QStringList());

    // A print/ that refuses new files says so, not "打印机名无效。".
    const QString refusing = test::folderRefusingFiles();
    if (refusing.isEmpty())
        GTEST_SKIP() << "no folder that refuses files";
    QDir(print).removeRecursively();
    ASSERT_TRUE(QFile::link(refusing, folder.path() + "print"));
    EXPECT_EQ(messageOf([&] { r.print(0); }), "无法写入PDF文件：" + single + "（没有写入权限）");
    PdfBatch batch("发票打印");
    const PdfBatch::Use use(&batch);
    EXPECT_EQ(messageOf([&] { r.print(0); }), "无法写入PDF文件：" + print + "发票打印_20261201_170005.pdf（没有写入权限）");
}

// Only a file Qt wrote to its end passes as a PDF: cut short anywhere, or missing bytes in the
// middle (a write refused and the next one taken), it does not.
TEST_F(PrintersTest, OnlyAWholePdfCountsAsWritten)
{
    install({});
    test::ScopedProgramFolder folder;
    test::ScopedPrompter prompter;
    Report r = Report::fromXml(kOnePage, "发票");
    QFile file(r.print(0));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    ASSERT_TRUE(IsWholePdf(whole));
    for (qsizetype cut : {qsizetype(0), qsizetype(8), whole.size() / 3, whole.size() / 2, whole.size() - 40, whole.size() - 7})
        EXPECT_FALSE(IsWholePdf(whole.left(cut))) << cut;
    for (qsizetype at : {qsizetype(20), whole.size() / 4, whole.size() / 2})
        EXPECT_FALSE(IsWholePdf(QByteArray(whole).remove(at, 16))) << at;
}

// A run killed midway left "<name>.pdf.part" and the next start said nothing of the documents
// in it; a file still being written is not taken for a leftover.
TEST_F(PrintersTest, AnUnfinishedBatchOfAKilledRunIsNamedWithItsDocuments)
{
    install({});
    test::ScopedProgramFolder folder;
    test::ScopedClock clock(QDateTime(QDate(2026, 12, 1), QTime(17, 0, 5)));
    Report r = Report::fromXml(kOnePage, "发票");
    const QString print = folder.path() + "print/";
    auto running = std::make_unique<PdfBatch>("发票打印");
    {
        const PdfBatch::Use use(running.get());
        running->labelNext("0000041");
        r.print(0);
        running->labelNext("0000042");
        r.print(0);
    }
    const QString part = print + "发票打印_20261201_170005.pdf.part";
    ASSERT_TRUE(QFile::exists(part));
    EXPECT_EQ(AbandonedPdfMessage(), ""); // being written

    // The same files as a killed program leaves them: its lock names a process that is gone.
    const QString killed = print + "发票打印_20261130_090000.pdf.part";
    ASSERT_TRUE(QFile::copy(part, killed));
    ASSERT_TRUE(QFile::copy(part + ".list", killed + ".list"));
    const std::string gone = test::runCommand("sh -c 'echo $$'");
    QFile lock(killed + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::fromStdString(gone).trimmed() + "\nravik\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_EQ(AbandonedPdfMessage(), "上次打印没有完成，PDF文件没有写完，已经删除：" + print + "发票打印_20261130_090000.pdf\n"
                                     "这些票据没有保存下来，请重新打印：发票 0000041、发票 0000042");
    EXPECT_EQ(filesIn(print), QStringList({"发票打印_20261201_170005.pdf.part", "发票打印_20261201_170005.pdf.part.list",
                                           "发票打印_20261201_170005.pdf.part.lock"}));
    EXPECT_EQ(AbandonedPdfMessage(), ""); // said once
    EXPECT_EQ(running->finish(), print + "发票打印_20261201_170005.pdf");
    EXPECT_EQ(filesIn(print), QStringList{"发票打印_20261201_170005.pdf"});
}

// A print asks the spooler for its printers once, not at each of its steps; a printer installed
// afterwards is in the list the next print reads.
TEST_F(PrintersTest, APrintReadsThePrinterListOnce)
{
    install({});
    test::ScopedProgramFolder folder;
    Report r = Report::fromXml(kOnePage, "发票");
    fake->listed = 0;
    ASSERT_FALSE(r.print(0).isEmpty());
    EXPECT_EQ(fake->listed, 1);
    fake->installed = {"HP LaserJet"};
    EXPECT_TRUE(IsPdfPrinter(1));
    report::ScopedPrintCapture capture;
    EXPECT_EQ(r.print(0), QString()); // the real printer now first in the list
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents()[0].printerIndex, 0);
}

// Captured prints are recorded and never reach a real printer.
TEST_F(PrintersTest, CapturedPrintIsRecordedWithItsPrinter)
{
    install({"HP LaserJet"});
    report::ScopedPrintCapture capture;
    Report r = Report::fromXml(kOnePage, "收据");
    EXPECT_EQ(r.print(0), QString());
    ASSERT_EQ(capture.documents().size(), 1);
    EXPECT_EQ(capture.documents()[0].target, "print");
    EXPECT_EQ(capture.documents()[0].printerIndex, 0);
    EXPECT_EQ(capture.documents()[0].text("memo1"), "x");
    EXPECT_EQ(CurrentPrinterIndex(), 0);
}

// A user paper size sets the size code 256 and both lengths, adding its three field bits.
TEST_F(PrintersTest, CustomPaperSizeSetsTheDeviceMode)
{
    install({"HP LaserJet"});
    SelectPrinter(0);
    DeviceMode* mode = CurrentDeviceMode();
    ASSERT_NE(mode, nullptr);
    mode->fields = DeviceMode::kOrientation | 0x100;
    SetCustomPaperSize(100, 100);
    EXPECT_EQ(mode->paperSize, 256);
    EXPECT_EQ(mode->paperWidth, 100);
    EXPECT_EQ(mode->paperLength, 100);
    EXPECT_EQ(mode->fields, DeviceMode::kOrientation | 0x100u | DeviceMode::kPaperSize | DeviceMode::kPaperLength
                                | DeviceMode::kPaperWidth);
    // Another printer keeps its own settings.
    SelectPrinter(1);
    EXPECT_EQ(CurrentDeviceMode()->paperSize, DeviceMode::kPaperA4);
}
