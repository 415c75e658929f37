// The printer list, the current printer's queue length and its user paper size.
#include "core/report/pdf_batch.h"
#include "core/report/print_capture.h"
#include "core/report/printers.h"
#include "core/report/report.h"
#include "core/util/user_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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
