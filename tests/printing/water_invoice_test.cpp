#include "core/report/report.h"
#include "core/text/number_format.h"
#include "printing/water_invoice.h"
#include "tests/printing/printing_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

// A bill row with a water charge of `total` (price 1, volume total) and nothing else.
ChargeRow waterRow(double total)
{
    return ChargeRow({{"yhmc", "张三"}, {"sbbh", "100001"}, {"yhbh", "200001"}, {"sbkj", 20}, {"yhdz", "东街1号"},
                      {"syxd", 100}, {"byxd", 100 + total}, {"hbsl", 0}, {"qfsl", 0}, {"sssl", total},
                      {"sfdj", 1.0}, {"xfsl", 0}, {"xfje", 0}, {"xfqf", 0}, {"znyf", 0}, {"znj", 0}, {"czf", 0},
                      {"khyh", "110"}});
}

WaterInvoiceOptions debit(const QDate& day = QDate(2026, 5, 6))
{
    return WaterInvoiceOptions::bankDebit(day, "5551234", 7, BankNames{{"110", "建设银行"}});
}

double topOf(const report::CapturedDocument& d, const char* name)
{
    const report::CapturedText* t = d.pages.value(0).find(QString::fromLatin1(name));
    return t ? t->rect.top() : -1;
}

} // namespace

// Totals above 10000.00 are split into sheets of 10000.00 and a rest, numbered one after another.
TEST(WaterInvoice, SplitsTotalsIntoSheetsOfAtMostTenThousand)
{
    struct Case {
        double total;
        QString box;
        QStringList amounts;
        QString list;
        QString boxAfter;
    } cases[] = {
        {25000, "41", {"10000.00", "10000.00", "5000.00"}, "0000041;0000042;0000043", "44"},
        {10000, "41", {"10000.00"}, "0000041", "42"},
        {20000, "0000999", {"10000.00", "10000.00"}, "0000999;0001000", "1001"},
        {12.5, "5", {"12.50"}, "0000005", "6"},
        {12.5, "12345678", {"12.50"}, "12345678", "12345679"},
    };
    for (const Case& c : cases) {
        test::PrintingSetup setup;
        QString box = c.box;
        const QString list = FillWaterInvoice(waterRow(c.total), debit(), box);
        EXPECT_EQ(list, c.list);
        EXPECT_EQ(box, c.boxAfter);
        QStringList amounts, capitals;
        for (const auto& d : setup.printed()) {
            EXPECT_EQ(d.templateName, "发票");
            amounts << d.text("memo50");
            capitals << d.text("memo9");
        }
        EXPECT_EQ(amounts, c.amounts) << c.total;
        EXPECT_EQ(capitals.value(0), c.total >= 10000 ? "壹万元整" : "壹拾贰元伍角整");
    }
}

// The row's texts, the notice with the previous month (December in January) and the bank name.
TEST(WaterInvoice, FillsTheRowTextsAndTheUsageNotice)
{
    test::PrintingSetup setup;
    ChargeRow row = waterRow(30);
    row.set("sfdj", 2.35);
    row.set("znyf", 2);
    row.set("znj", 1.2);
    row.set("czf", 0);
    row.set("khyh", "999"); // no such bank
    QString box = "1";
    FillWaterInvoice(row, debit(QDate(2026, 1, 9)), box);
    const auto& d = setup.printed().at(0);
    const QStringList names{"memo14", "memo4", "memo5", "memo12", "memo31", "memo10", "memo52", "memo2", "memo3",
                            "memo17", "memo20", "memo7", "memo8", "memo41", "memo6", "memo16", "memo44", "memo55",
                            "memo54", "memo47", "memo56", "memo50"};
    QStringList texts;
    for (const QString& n : names)
        texts << d.text(n);
    EXPECT_EQ(texts, QStringList({"2026", "1", "9", "张三", "100001", "200001", "20", "东街1号", "100", "130", "30",
                                  "2.35", "", "70.50", "2", "1.20", "0.00", "", "5551234", "7",
                                  "此发票为12月用水,请注意存款余额,逾期按章停水", "71.70"}));
    row.set("qfsl", 3);
    FillWaterInvoice(row, debit(), box);
    EXPECT_EQ(setup.printed().at(1).text("memo56"), "请注意存款余额,逾期按章停水");
}

// The price prints with the decimals it has and the water line is that price times the volume to
// the cent, so the lines of the sheet add up to its total: 2.345 x 10 prints 2.345 and 23.45.
TEST(WaterInvoice, PrintedLinesAddUpToTheTotal)
{
    struct Case {
        double price, volume;
        const char* shownPrice;
        const char* line;
    } cases[] = {
        {2.345, 10, "2.345", "23.45"},
        {2.344, 3, "2.344", "7.03"},
        {1.5, 12.5, "1.50", "18.75"},
        {2.345, 0, "2.345", "0.00"},
        {0.35, 3.5, "0.35", "1.23"}, // 1.2249999999999999 as a product of doubles
    };
    for (const Case& c : cases) {
        test::PrintingSetup setup;
        ChargeRow row = waterRow(c.volume);
        row.set("sfdj", c.price);
        QString box = "1";
        FillWaterInvoice(row, debit(), box);
        EXPECT_EQ(setup.printed().at(0).text("memo7"), c.shownPrice) << c.price;
        EXPECT_EQ(setup.printed().at(0).text("memo41"), c.line) << c.price << " x " << c.volume;
        // With a late fee and removal charge beside it, the total is the sum of the printed lines.
        row.set("znj", 0.125);
        row.set("czf", 10);
        FillWaterInvoice(row, debit(), box);
        const report::CapturedDocument& d = setup.printed().at(1);
        const Money lines = *Money::parse(d.text("memo41"), Rounding::TowardZero) + *Money::parse(d.text("memo16"), Rounding::TowardZero)
            + *Money::parse(d.text("memo44"), Rounding::TowardZero);
        EXPECT_EQ(d.text("memo50"), lines.format00()) << c.price << " x " << c.volume;
    }
}

// Every caption of our invoice and receipt templates prints whole on one line: "线路/代码" came
// out as "线路/代" because its box was too narrow for the text.
TEST(WaterInvoice, TemplateCaptionsPrintWhole)
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    test::PrintingSetup setup;
    for (const char* name : {"发票", "代收票"}) {
        Report r = Report::load(QString::fromUtf8(name));
        ASSERT_TRUE(r.exists()) << name;
        QStringList captions;
        for (const report::TemplateNode* v : r.model().views()) {
            const QString text = v->memoText().trimmed();
            if (v->tag == "TfrxMemoView" && !text.isEmpty() && !text.contains('['))
                captions << text;
        }
        ASSERT_FALSE(captions.isEmpty());
        QTemporaryDir dir;
        const QString pdf = dir.filePath("captions.pdf");
        r.exportPdf(pdf);
        QProcess p;
        p.start(pdftotext, {"-layout", "-enc", "UTF-8", pdf, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const QString& caption : captions)
            EXPECT_TRUE(text.contains(caption)) << name << ": " << caption.toStdString();
    }
}

// Each layout rule clears its line and closes up the lines below it by the exact distance.
TEST(WaterInvoice, LayoutRulesCloseUpTheLinesTheRowDoesNotHave)
{
    test::PrintingSetup setup;
    ChargeRow full = waterRow(30);
    full.set("hbsl", 4);
    full.set("qfsl", 5);
    full.set("xfje", 3);
    full.set("znyf", 1);
    QString box = "1";
    FillWaterInvoice(full, debit(), box);
    FillWaterInvoice(waterRow(30), debit(), box); // all four rules
    const auto& before = setup.printed().at(0);
    const auto& after = setup.printed().at(1);
    EXPECT_NEAR(topOf(before, "memo20") - topOf(after, "memo20"), 45.354, 0.01);
    EXPECT_NEAR(topOf(before, "memo19") - topOf(after, "memo19"), 22.677, 0.01);
    EXPECT_NEAR(topOf(before, "memo41") - topOf(after, "memo41"), 68.031, 0.01);
    for (const char* cleared : {"memo25", "memo18", "memo26", "memo19", "memo34", "memo8", "memo40", "memo11",
                                "memo6", "memo42", "memo16", "memo43", "memo44"})
        EXPECT_EQ(after.text(QString::fromLatin1(cleared)), "") << cleared;
    EXPECT_EQ(before.text("memo11"), "滞纳月数");
    EXPECT_EQ(before.text("memo8"), "1.38");
}

// The collection form prints the operator code and the account line, and leaves the bank name.
TEST(WaterInvoice, CollectionFormPrintsTheAccountLine)
{
    test::PrintingSetup setup;
    ChargeRow row = waterRow(10);
    row.set("yhzh", "6222001");
    row.set("wydh", "W0001");
    QString box = "1";
    FillWaterInvoice(row, WaterInvoiceOptions::collection(QDate(2026, 5, 6), "5551234", "07", {{"110", "建设银行"}}), box);
    const auto& d = setup.printed().at(0);
    EXPECT_EQ(d.text("memo56"), "银行账号:6222001 开户行:建设银行 邮委单号:W0001");
    EXPECT_EQ(d.text("memo47"), "07");
    EXPECT_EQ(d.text("memo10"), "");
    EXPECT_EQ(d.text("memo55"), ""); // left as the template has it
}

// A negative total (a credit) prints "负" and the capitals of its absolute value.
TEST(WaterInvoice, NegativeTotalPrintsFuAndItsCapitals)
{
    test::PrintingSetup setup;
    ChargeRow row = waterRow(0);
    row.set("znj", -12.5);
    QString box = "1";
    FillWaterInvoice(row, debit(), box);
    EXPECT_EQ(setup.printed().at(0).text("memo9"), "负壹拾贰元伍角整");
    EXPECT_EQ(setup.printed().at(0).text("memo50"), "-12.50");
}

// What cannot print is refused before any sheet goes out and before the box moves.
TEST(WaterInvoice, RefusesWithoutTemplateObjectOrNumber)
{
    {
        test::PrintingSetup setup;
        QString box = "12a";
        EXPECT_THROW(FillWaterInvoice(waterRow(10), debit(), box), UserError);
        EXPECT_EQ(box, "12a");
        setup.removeTemplate("发票.FR3");
        box = "1";
        try {
            FillWaterInvoice(waterRow(10), debit(), box);
            ADD_FAILURE();
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), "找不到报表模板“报表/发票.FR3”，不能打印！");
        }
        EXPECT_TRUE(setup.printed().isEmpty());
        EXPECT_EQ(box, "1");
    }
    test::PrintingSetup setup;
    QFile f(setup.folder.file("报表/发票.FR3"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray xml = f.readAll().replace("Name=\"memo50\"", "Name=\"memoX\"");
    f.resize(0);
    f.write(xml);
    f.close();
    QString box = "1";
    EXPECT_THROW(FillWaterInvoice(waterRow(10), debit(), box), UserError);
    EXPECT_TRUE(setup.printed().isEmpty());
}

// The total takes price times volume exactly (0.35 x 3.5 = 1.225, to the cent 1.23), not the
// double product 1.2249999999999999.
TEST(WaterInvoice, TotalTakesThePriceTimesTheVolumeExactly)
{
    ChargeRow row = waterRow(0);
    row.set("sfdj", 0.35);
    row.set("sssl", 3.5);
    EXPECT_EQ(InvoiceTotal(row), Money::fromRaw(12300));
}

// A meter not read in its month keeps -1 as its reading (a collection invoice printed after
// month-end reads such a row): the sheet prints no reading rather than "-1".
TEST(WaterInvoice, UnreadMeterPrintsNoReading)
{
    for (const double reading : {-1.0, 0.0, 112.5}) {
        test::PrintingSetup setup;
        ChargeRow row = waterRow(10);
        row.set("byxd", reading);
        QString box = "1";
        FillWaterInvoice(row, debit(), box);
        EXPECT_EQ(setup.printed().at(0).text("memo17"), reading == -1 ? QString() : formatPlain(reading)) << reading;
        EXPECT_EQ(setup.printed().at(0).text("memo3"), "100");
    }
}
