#include "charging/late_fee_invoices.h"
#include "charging/windows/late_fee_invoice_window.h"
#include "printing/bank_debit_invoices.h"
#include "printing/collection_invoices.h"
#include "printing/windows/collection_invoice_window.h"
#include "printing/windows/bank_debit_invoice_window.h"
#include "printing/windows/bank_debit_receipt_window.h"
#include "printing/windows/bank_debit_invoice_reprint_window.h"
#include "printing/windows/collection_invoice_reprint_window.h"
#include "printing/windows/vat_list_windows.h"
#include "core/report/printers.h"
#include "core/ui/bill_row_grid.h"
#include "core/ui/number_box.h"
#include "core/ui/record_store.h"
#include "tests/printing/window_support.h"
#include "tests/support/file_failures.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class InvoiceWindowsTest : public test::PrintWindowTest {
protected:
    // Ticks until the window reports the end.
    void printAll(BatchPrintWindow& w)
    {
        w.findChild<QToolButton*>("SpeedItem9")->click();
        for (int i = 0; i < 20 && w.timer()->isActive(); ++i)
            w.tick();
    }
    QStringList printedAmounts()
    {
        QStringList a;
        for (const auto& d : printing.printed())
            a << d.text("memo50");
        return a;
    }
};

} // namespace

// The bank-debit batch: paid debit rows of the route without a number, sliced and numbered
// from BMKKFP; the meter's row of another department keeps its marks; 退出 keeps the counter.
TEST_P(InvoiceWindowsTest, BankDebitBatchNumbersStampsAndWritesBack)
{
    addBill("100001", 3, 1, 1, 1, 25000);
    addBill("100002", 3, 2, 1, 1, 12.5, "1", 1, QVariant()); // marked, but without a number: again
    addBill("100003", 3, 3, 1, 1, 30, "1", 1, "0000007");    // printed
    addBill("100004", 3, 4, 1, 0, 30);                       // not returned paid
    addBill("100001", 3, 1, 1, 1, 40, "2");                  // same meter number, other office
    TForm52 w;
    w.setRoute(3);
    EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "2");
    EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), "3");
    EXPECT_EQ(w.numberBox()->text(), "41");
    printAll(w);
    EXPECT_EQ(printedAmounts(), QStringList({"10000.00", "10000.00", "5000.00", "12.50"}));
    EXPECT_EQ(printing.printed().at(0).text("memo47"), "3");
    EXPECT_EQ(printing.printed().at(0).text("memo55"), "建设银行");
    EXPECT_EQ(value("select fpbh from sf where sbbh='100001' and bmdm='1'"), "0000041;0000042;0000043");
    EXPECT_EQ(value("select fpbh from sf where sbbh='100002'"), "0000044");
    EXPECT_EQ(value("select coalesce(fpbh, 'none') from sf where sbbh='100001' and bmdm='2'"), "none");
    EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "0");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
    EXPECT_EQ(prompter->shown.back().kind, "info");
    EXPECT_EQ(value("select BMKKFP from BMJL"), "45");
    w.numberBox()->setText("60");
    w.findChild<QToolButton*>("SpeedItem22")->click();
    EXPECT_EQ(value("select BMKKFP from BMJL"), "60");
}

// Guards against a batch leaving one PDF file per document (2,360 files for a month's invoices)
// and saying nowhere where they went: a run to the PDF printer writes one file holding every
// page, and the closing message names it.
TEST_P(InvoiceWindowsTest, BankDebitBatchToThePdfPrinterWritesOneFileAndNamesIt)
{
    addBill("100001", 3, 1, 1, 1, 25000); // three invoices
    addBill("100002", 3, 2, 1, 1, 12.5);
    SelectPrinter(PdfPrinterIndex());
    TForm52 w;
    w.setRoute(3);
    printAll(w);
    ASSERT_EQ(printing.printed().size(), 4);
    const QStringList files = QDir(printing.folder.file("print")).entryList({"*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(" ").toStdString();
    const QString pdf = printing.folder.file("print/") + files.first();
    EXPECT_TRUE(pdf.endsWith(".pdf"));
    EXPECT_EQ(test::pdfPageCount(pdf), 4);
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！\n打印的PDF文件已保存为：" + pdf}));
    EXPECT_TRUE(prompter->notices.isEmpty()); // no word per document
}

// A batch whose PDF the disk cut short was reported as saved while its invoices were stamped:
// the closing message says the file could not be written and names the invoices, whose numbers
// stay on their rows for 重打; no file is left under the PDF's name.
TEST_P(InvoiceWindowsTest, BankDebitBatchOnAFullDiskNamesTheInvoicesToReprint)
{
    addBill("100001", 3, 1, 1, 1, 25000); // three invoices
    addBill("100002", 3, 2, 1, 1, 12.5);
    SelectPrinter(PdfPrinterIndex());
    TForm52 w;
    w.setRoute(3);
    w.findChild<QToolButton*>("SpeedItem9")->click();
    for (int i = 0; i < 20 && w.findChild<QLabel*>("Label4")->text() != "0"; ++i)
        w.tick();
    const QString print = printing.folder.file("print/");
    const QStringList parts = QDir(print).entryList({"*.pdf.part"}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    {
        // The disk is full from here on: the run's closing writes of the file are refused.
        const test::ScopedFileSizeLimit full(rlim_t(QFileInfo(print + parts.first()).size()));
        w.tick();
    }
    EXPECT_FALSE(w.timer()->isActive());
    const QString pdf = print + parts.first().chopped(5);
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！\n无法写入PDF文件：" + pdf + "（磁盘已满？）\n"
                                              "这些票据没有保存下来，请重新打印：发票 0000041;0000042;0000043、发票 0000044"}));
    EXPECT_EQ(prompter->shown.back().kind, "warn");
    EXPECT_EQ(QDir(print).entryList(QDir::Files), QStringList());
    EXPECT_EQ(value("select fpbh from sf where sbbh='100001'"), "0000041;0000042;0000043");
    EXPECT_EQ(value("select fpbh from sf where sbbh='100002'"), "0000044");
}

// The reprint dialog: the picked rows of the route get new numbers (a 12000.00 row two), the
// mark goes, BMKKFP holds the next number at once, and the box goes back to the window.
TEST_P(InvoiceWindowsTest, BankDebitReprintRenumbersPickedRows)
{
    addBill("100001", 3, 1, 1, 1, 12000, "1", 1, "0000007");
    addBill("100002", 3, 2, 1, 1, 20, "1", 1, "0000008");
    db().exec("update sf set sele=1 where sbbh='100002'"); // left marked by another window
    TForm52 w;
    w.setRoute(3);
    {
        TForm71 d(&w);
        EXPECT_EQ(value("select count(*) from sf where sele=1"), "0");
        ASSERT_EQ(d.model()->rowCount(), 2);
        d.findMeter("100001");
        d.findChild<QPushButton*>("BitBtn2")->click();
        EXPECT_EQ(value("select fpbh from sf where sbbh='100001'"), "0000041;0000042");
        EXPECT_EQ(value("select sele from sf where sbbh='100001'"), "0");
        EXPECT_EQ(value("select fpbh from sf where sbbh='100002'"), "0000008");
        EXPECT_EQ(value("select BMKKFP from BMJL"), "43");
        EXPECT_EQ(printedAmounts(), QStringList({"10000.00", "2000.00"}));
        d.reject(); // closing by the title bar also hands the box back
    }
    EXPECT_EQ(w.numberBox()->text(), "43");
}

// A reprint list too long to hold: the dialog opens on its first page, and a meter far down in
// the list's order is found by counting the rows before it, so the pages between are not read.
// Guards against a position counted in another order than the list's (positions repeat and two
// are empty, so ties go by rid and empty positions come first on both back ends), against the
// row found being a neighbour, and against the pick or the print reaching another row.
TEST_P(InvoiceWindowsTest, ReprintFindsAMeterFarDownWithoutReadingTheRowsBetween)
{
    // 3,000 printed rows of route 3 whose positions repeat every 1,499 and follow neither meter
    // nor rid, every seventh on another route; two without a position.
    db().exec("insert into sf (SBBH, YHBH, YHMC, YHDZ, XLBH, WJBH, SKFS, SFBZ, SFDJ, SSSL, SSJE, KHYH, BMDM, KPBZ, FPBH) "
              "with recursive n(i) as (select 1 union all select i+1 from n where i<3500) "
              "select 300000+i, 400000+i, '张三', '东街1号', case when i%7=0 then 4 else 3 end, "
              "case when i in (10, 20) then null else (i*37)%1499 end, 1, 1, 1, 10, 10, '110', '1', 1, '0000009' from n");
    TForm52 w;
    w.setRoute(3);
    TForm71 d(&w);
    const PagedListQuery list = bank_debit::ReprintListSql(false);
    const QList<QVariantMap> whole = readRecords(db(), list.sql, {{":c", 3}, {":d", "1"}});
    ASSERT_EQ(whole.size(), 3000);
    EXPECT_TRUE(whole[0].value("wjbh").isNull());
    EXPECT_EQ(d.model()->rowsRead(), 256);

    const int far = 2801;
    const QString meter = whole[far].value("sbbh").toString();
    ASSERT_TRUE(d.findMeter(meter));
    EXPECT_EQ(d.grid()->currentIndex().row(), far);
    EXPECT_EQ(d.model()->rid(far), whole[far].value("rid").toLongLong());
    EXPECT_EQ(d.model()->index(far, 3).data().toString(), meter); // 水表编号
    EXPECT_EQ(d.model()->index(far, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(d.model()->index(far - 1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor());
    EXPECT_LT(d.model()->rowsRead(), 3000 / 2);
    EXPECT_EQ(value("select count(*) from sf where sele='1'"), "1");
    EXPECT_EQ(value("select sele from sf where sbbh='" + meter + "'"), "1");
    EXPECT_FALSE(d.findMeter("300007")); // on another route
    EXPECT_TRUE(d.findMeter(whole[1].value("sbbh").toString())); // the second empty position
    EXPECT_EQ(d.grid()->currentIndex().row(), 1);

    d.toggleRow(1); // picked by the search, unpicked by a click
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select sbbh from sf where fpbh='0000041'"), meter);
    EXPECT_EQ(value("select count(*) from sf where fpbh<>'0000009'"), "1");
    EXPECT_EQ(value("select count(*) from sf where sele='1'"), "0");
    EXPECT_EQ(printing.printed().size(), 1);
    EXPECT_EQ(d.model()->index(far, 0).data().toString(), "0000041"); // the row held shows its new number
    EXPECT_EQ(d.model()->index(far, 0).data(Qt::BackgroundRole).value<QColor>(), QColor());
}

// The route windows open on the department's lowest route; a bill row without a route (which
// sorts first) or no bill rows at all opens them on route 1, on both back ends.
TEST_P(InvoiceWindowsTest, RouteWindowsOpenOnTheLowestRouteOrOnRouteOne)
{
    struct Case {
        QList<QVariant> routes;
        int opening;
    } cases[] = {
        {{}, 1},
        {{QVariant(), 3}, 1},
        {{5, 3}, 3},
        {{7, QVariant(), 2}, 1},
    };
    for (const Case& c : cases) {
        db().exec("delete from sf");
        int position = 0;
        for (const QVariant& route : c.routes) {
            addBill(QString::number(100001 + position), 0, position + 1, 1, 1, 10);
            db().exec("update sf set xlbh=:r where wjbh=:w", {{":r", route}, {":w", position + 1}});
            ++position;
        }
        addBill("199999", 0, 99, 1, 1, 10, "2"); // route 0 of another department
        EXPECT_EQ(bank_debit::OpeningRoute(db(), "1"), c.opening);
        TForm52 invoices;
        TForm53 receipts;
        EXPECT_EQ(invoices.findChild<NumberBox*>("SpinEdit3")->value(), c.opening);
        EXPECT_EQ(receipts.route(), c.opening);
    }
}

// Two windows printing the same route at once print each row once, with distinct numbers.
TEST_P(InvoiceWindowsTest, TwoWindowsPrintEachBankDebitRowOnce)
{
    for (int i = 0; i < 20; ++i)
        addBill(QString::number(100001 + i), 3, i + 1, 1, 1, 10);
    auto other = testDb_->open();
    const bank_debit::RouteRows rows = bank_debit::LoadRoute(db(), "1", 3);
    const WaterInvoiceOptions o = WaterInvoiceOptions::bankDebit(QDate(2026, 5, 6), "", 3, {});
    QString boxA = "41", boxB = "41";
    int printed = 0;
    for (const ChargeRow& r : rows.rows) {
        printed += bank_debit::PrintInvoice(db(), "1", r, o, boxA);
        printed += bank_debit::PrintInvoice(*other, "1", r, o, boxB);
    }
    EXPECT_EQ(printed, 20);
    EXPECT_EQ(value("select count(distinct fpbh) from sf where fpbh is not null"), "20");
    EXPECT_EQ(printing.printed().size(), 20);
}

// The collection batch: the queue gate, the collection form of the invoice, a meter's second
// item stamped with the first invoice's numbers and then, printed at its own tick, with its own;
// the counter written back when the window goes.
TEST_P(InvoiceWindowsTest, CollectionBatchStampsItemsAndKeepsTheQueueGate)
{
    addItem("200001", "W01", 3, 20);
    addItem("200001", "W02", 3, 30);
    addItem("200002", "W03", 3, 40, 1); // printed
    addItem("200003", "W04", 4, 50);    // a VAT item
    addBill("200001", 3, 1, 3, 7, 20);
    {
        TForm25 w;
        EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "2");
        EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), "3");
        printing.queue->jobs = 3;
        w.findChild<QToolButton*>("SpeedItem9")->click();
        w.tick();
        EXPECT_TRUE(printing.printed().isEmpty());
        printing.queue->jobs = 0;
        for (int i = 0; i < 5 && w.timer()->isActive(); ++i)
            w.tick();
        EXPECT_EQ(printedAmounts(), QStringList({"20.00", "30.00"}));
        const auto& d = printing.printed().at(0);
        EXPECT_EQ(d.text("memo56"), "银行账号:6222001 开户行:建设银行 邮委单号:W01");
        EXPECT_EQ(d.text("memo47"), "07");
        EXPECT_EQ(w.findChild<QLabel*>("Label6")->text(), "3");
        EXPECT_EQ(value("select fpbh from tsda5 where wydh='W01'"), "0000041");
        EXPECT_EQ(value("select fpbh from tsda5 where wydh='W02'"), "0000042");
        EXPECT_EQ(w.numberBox()->text(), "43");
        w.numberBox()->setText("50");
    }
    EXPECT_EQ(value("select BMWYFP from BMJL"), "50");
}

// The collection reprint: new numbers on the item and, as the database procedure did, on the
// meter's bill row of the item's office; the mark stays.
TEST_P(InvoiceWindowsTest, CollectionReprintStampsItemAndBillRow)
{
    addItem("200001", "W01", 3, 20, 1);
    addBill("200001", 3, 1, 3, 7, 20);
    addBill("200001", 3, 1, 3, 7, 20, "2");
    TForm25 w;
    TForm87 d(&w);
    ASSERT_EQ(d.model()->rowCount(), 1);
    d.toggleRow(0);
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select fpbh || '/' || sele || '/' || kpbz from tsda5"), "0000041/1/1");
    EXPECT_EQ(value("select fpbh from sf where bmdm='1'"), "0000041");
    EXPECT_EQ(value("select coalesce(fpbh, 'none') from sf where bmdm='2'"), "none");
}

// A batch prints the rows as they are at print time: a row printed meanwhile by another window
// is passed over and named when the batch ends, a corrected amount prints as corrected.
TEST_P(InvoiceWindowsTest, BatchPassesOverRowsThatChangedAndNamesThem)
{
    addBill("100001", 3, 1, 1, 1, 10);
    addBill("100002", 3, 2, 1, 1, 20);
    TForm52 w;
    w.setRoute(3);
    db().exec("update sf set ssje=15, sssl=15 where sbbh='100001'");
    db().exec("update sf set kpbz=1, fpbh='0000099' where sbbh='100002'");
    printAll(w);
    EXPECT_EQ(printedAmounts(), QStringList({"15.00"}));
    EXPECT_EQ(value("select fpbh from sf where sbbh='100002'"), "0000099");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！\n以下记录在列表读出后已经改变，没有打印：100002"}));
    EXPECT_EQ(prompter->shown.back().kind, "warn"); // some were left out: the clerk must look
    EXPECT_EQ(w.startCaption(), "打印");
    EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "0");
}

// Guards against counts of when the window opened: rows another station printed or added to the
// route since show after the next printed row, and at the closing message.
TEST_P(InvoiceWindowsTest, BatchCountsAreReadAgainAfterEachRow)
{
    for (int i = 1; i <= 3; ++i)
        addBill(QString::number(100000 + i), 3, i, 1, 1, 10);
    TForm52 w;
    w.setRoute(3);
    auto* unprinted = w.findChild<QLabel*>("Label4");
    auto* total = w.findChild<QLabel*>("Label7");
    EXPECT_EQ(unprinted->text() + "|" + total->text(), "3|3");
    QStringList seen;
    prompter->onShown = [&](const test::ScriptedPrompter::Shown& m) { seen << m.text + "|" + unprinted->text() + "|" + total->text(); };

    addBill("100004", 3, 4, 1, 1, 10);
    db().exec("update sf set kpbz=1, fpbh='0000099' where sbbh='100003'");
    w.findChild<QToolButton*>("SpeedItem9")->click();
    w.tick(); // 100001
    EXPECT_EQ(unprinted->text() + "|" + total->text(), "2|4"); // 100002 listed, 100004 added since
    for (int i = 0; i < 10 && w.timer()->isActive(); ++i)
        w.tick();
    EXPECT_EQ(seen, QStringList({"已打印完毕！\n以下记录在列表读出后已经改变，没有打印：100003|1|4"}));
}

// The reprint dialog passes over a picked row that is no longer picked or printed and says so.
TEST_P(InvoiceWindowsTest, ReprintPassesOverRowsThatChangedAndNamesThem)
{
    addBill("100001", 3, 1, 1, 1, 10, "1", 1, "0000007");
    addBill("100002", 3, 2, 1, 1, 20, "1", 1, "0000008");
    TForm52 w;
    w.setRoute(3);
    TForm71 d(&w);
    d.toggleRow(0);
    d.toggleRow(1);
    db().exec("update sf set sfbz=0 where sbbh='100002'"); // a bank return undone meanwhile
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select fpbh from sf where sbbh='100001'"), "0000041");
    EXPECT_EQ(value("select fpbh from sf where sbbh='100002'"), "0000008");
    EXPECT_EQ(printing.printed().size(), 1);
    EXPECT_EQ(prompter->texts(), QStringList({"以下记录在选定后已经改变，没有打印：100002"}));
}

// Late-fee invoices: one sheet whatever the amount, readings cleared, the number on the item
// and on the meter's VAT bill row; nothing is printed while the box holds no number.
TEST_P(InvoiceWindowsTest, LateFeeInvoicesPrintOneSheetPerMarkedItem)
{
    addItem("300001", "W01", 4, 100, {}, 12000);
    addItem("300002", "W02", 4, 100, {}, 0);  // nothing to invoice: not listed
    addItem("300003", "W03", 4, 100, {}, 3.5); // no VAT bill row
    addBill("300001", 3, 1, 4, 0, 100);
    db().exec("update BMJL set BMWYFP='123'");
    TForm124 d;
    ASSERT_EQ(d.model()->rowCount(), 2);
    d.numberBox()->setText("x");
    d.toggleRow(0);
    d.toggleRow(1);
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_TRUE(printing.printed().isEmpty());
    d.numberBox()->setText("123");
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(printedAmounts(), QStringList({"12000.00", "3.50"}));
    EXPECT_EQ(printing.printed().at(0).text("memo20"), "");
    EXPECT_EQ(value("select fpbh from tsda5 where sbbh='300001'"), "0000123");
    EXPECT_EQ(value("select fpbh from sf where sbbh='300001'"), "0000123");
    EXPECT_EQ(value("select fpbh from tsda5 where sbbh='300003'"), "0000124");
    EXPECT_EQ(value("select count(*) from tsda5 where sele='1'"), "0");
    EXPECT_EQ(d.numberBox()->text(), "125");
    d.accept();
    EXPECT_EQ(value("select BMWYFP from BMJL"), "125");
}

// A late-fee invoice whose print fails after its number was stored keeps the number: the row
// shows it, the clerk is told which it is, and the next invoice takes the next number.
TEST_P(InvoiceWindowsTest, LateFeeInvoiceKeepsItsNumberWhenThePrintFails)
{
    addItem("300001", "W01", 4, 100, {}, 5);
    addItem("300002", "W02", 4, 100, {}, 6);
    db().exec("update BMJL set BMWYFP='123'");
    TForm124 d;
    d.toggleRow(0);
    report::PrintCapture::failPrints("打印机缺纸");
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select fpbh from tsda5 where sbbh='300001'"), "0000123");
    ASSERT_EQ(prompter->texts().size(), 1);
    EXPECT_TRUE(prompter->texts().at(0).contains("0000123"));
    EXPECT_TRUE(prompter->texts().at(0).contains("打印机缺纸"));
    EXPECT_EQ(d.numberBox()->text(), "124");
    ASSERT_EQ(d.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "发票编号");
    EXPECT_EQ(d.model()->index(0, 0).data().toString(), "0000123");
    report::PrintCapture::failPrints({});
    d.toggleRow(1);
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select fpbh from tsda5 where sbbh='300002'"), "0000124");
    EXPECT_EQ(printing.printed().size(), 1);
}

// The VAT lists: count and water amount of the month, the returned item only in the
// cooperative list, an empty month keeping "0" and "0.00"; the print carries the totals.
TEST_P(InvoiceWindowsTest, VatListsCountAndSum)
{
    {
        TForm866 empty;
        EXPECT_EQ(empty.countText(), "0");
        EXPECT_EQ(empty.amountText(), "0.00");
    }
    addItem("400001", "W01", 4, 12.345, {}, 0, "100");
    addItem("400002", "W02", 4, 20, {}, 0, "510", QDate(2026, 5, 20));
    addItem("400003", "W03", 4, 30, {}, 0, "100", QDate(2026, 5, 20)); // returned
    addItem("400004", "W04", 3, 40, {}, 0, "100");                     // not VAT
    TForm866 others;
    EXPECT_EQ(others.countText(), "1");
    EXPECT_EQ(others.amountText(), "12.35");
    TForm8666 cooperative;
    EXPECT_EQ(cooperative.countText(), "1");
    EXPECT_EQ(cooperative.amountText(), "20.00");
    QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/增值票清单.FR3", printing.folder.file("报表/增值票清单.FR3"));
    others.print();
    ASSERT_EQ(printing.printed().size(), 1);
    const auto& d = printing.printed().at(0);
    EXPECT_EQ(d.text("memo17"), "1");
    EXPECT_EQ(d.text("memo19"), "12.35");
    EXPECT_EQ(d.text("memo5"), "2026-05-06");
    ASSERT_EQ(d.rows().size(), 1);
    QString doc;
    for (auto it = d.rows().at(0).values.begin(); it != d.rows().at(0).values.end(); ++it)
        if (it.key().compare("wydh", Qt::CaseInsensitive) == 0)
            doc = it.value().toString();
    EXPECT_EQ(doc, "W01");

    // An item added after the window opened prints with totals that include it.
    addItem("400005", "W05", 4, 10, {}, 0, "100");
    report::PrintCapture::clear();
    others.print();
    ASSERT_EQ(printing.printed().size(), 1);
    EXPECT_EQ(printing.printed().at(0).rows().size(), 2);
    EXPECT_EQ(printing.printed().at(0).text("memo19"), "22.35");
    EXPECT_EQ(others.amountText(), "22.35");
}

// Guards against the count printed over the column heading 上月行度 (two objects of one name in the
// template) and against no totals at all for a month without VAT items.
TEST_P(InvoiceWindowsTest, VatListPrintsHeadingsAndTotalsEvenForAnEmptyMonth)
{
    QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/增值票清单.FR3", printing.folder.file("报表/增值票清单.FR3"));
    TForm866 empty;
    empty.print();
    addItem("400001", "W01", 4, 12.5, {}, 0, "100");
    TForm866 one;
    one.print();
    ASSERT_EQ(printing.printed().size(), 2);
    const struct {
        QStringList texts;
        const char* count;
        const char* amount;
    } expected[] = {{{"总数量：", "总金额："}, "0", "0.00"}, {{"上月行度", "本月水度", "12.50", "总数量：", "总金额："}, "1", "12.50"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& page = printing.printed().at(i).pages.value(0);
        for (const QString& t : expected[i].texts)
            EXPECT_TRUE(page.allTexts().contains(t)) << t.toStdString();
        EXPECT_EQ(page.text("memo17"), expected[i].count);
        EXPECT_EQ(page.text("memo19"), expected[i].amount);
    }
}

RAVIK_DB_TEST_SUITE(InvoiceWindowsTest);
