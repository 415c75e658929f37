#include "printing/windows/collection_receipt_windows.h"
#include "printing/collection_receipts.h"
#include "printing/windows/bank_debit_receipt_window.h"
#include "printing/windows/bank_debit_receipt_reprint_window.h"
#include "tests/printing/window_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>

using namespace ravik;

namespace {

class ReceiptWindowsTest : public test::PrintWindowTest {
protected:
    // A paid bank-debit row of route 3 with surcharges.
    void addDebitRow(const QString& meter, int position, double sanitation, double sewage, double sanitationLate = 0,
                     const QVariant& wspz = {})
    {
        addBill(meter, 3, position, 1, 1, 10);
        db().exec("update sf set WSF=:s, WSFL=10, WSCLF=:w, WSCLFL=0.8, WSZNJ=:l, WSPZ=:p where sbbh=:m",
                  {{":s", sanitation}, {":w", sewage}, {":l", sanitationLate}, {":p", wspz}, {":m", meter}});
    }
};

} // namespace

// The batch numbers every due row from BMKKDSP, printing the receipt the row's fees choose (a
// row with only a late fee is numbered without a receipt); the queue gate holds at 2 jobs; the
// counter is written back when the window goes.
TEST_P(ReceiptWindowsTest, BankDebitReceiptBatchNumbersAndMarks)
{
    addDebitRow("100001", 1, 20, 0);
    addDebitRow("100002", 2, 0, 0, 0.5);   // late fee only
    addDebitRow("100003", 3, 20, 8, 0, 1); // printed before
    {
        TForm53 w;
        EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "2");
        EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), "3");
        printing.queue->jobs = 2;
        w.findChild<QToolButton*>("SpeedItem9")->click();
        w.tick();
        EXPECT_TRUE(printing.printed().isEmpty());
        printing.queue->jobs = 1;
        for (int i = 0; i < 5 && w.timer()->isActive(); ++i)
            w.tick();
        EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
        ASSERT_EQ(printing.printed().size(), 1);
        EXPECT_EQ(printing.printed().at(0).text("memo53"), "查询电话：卫生-卫生电话");
        EXPECT_EQ(value("select WSFP || '|' || WSPZ from sf where sbbh='100001'"), "0000041|1");
        EXPECT_EQ(value("select WSFP || '|' || WSPZ from sf where sbbh='100002'"), "0000042|1");
        EXPECT_EQ(w.numberBox()->text(), "43");
        w.numberBox()->setText("50");
    }
    EXPECT_EQ(value("select BMKKDSP from BMJL"), "50");
}

// A receipt number WSFP cannot hold is refused before anything prints or is written (it used to
// print, then fail to store, and the next receipt printed the number again).
TEST_P(ReceiptWindowsTest, BankDebitReceiptBatchRefusesANumberWsfpCannotHold)
{
    addDebitRow("100001", 1, 30, 8);
    TForm53 w;
    w.numberBox()->setText("123456789");
    w.findChild<QToolButton*>("SpeedItem9")->click();
    w.tick();
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_TRUE(printing.printed().isEmpty());
    EXPECT_EQ(value("select count(*) from sf where wsfp is not null"), "0");
    EXPECT_EQ(value("select BMKKDSP from BMJL"), "41");
    EXPECT_EQ(prompter->texts(), QStringList({"代收票号码不能超过8位！", "号码123456789超过8位，存不进数据库，请改正号码！"}));
}

// A sanitation row without a monthly fee prints its receipt without the month figure, and the
// batch goes on instead of stopping on that row at every resume.
TEST_P(ReceiptWindowsTest, BankDebitReceiptBatchPrintsASanitationRowWithoutMonthlyFee)
{
    addDebitRow("100001", 1, 30, 8);
    addDebitRow("100002", 2, 20, 0);
    db().exec("update sf set WSFL=0 where sbbh='100001'");
    TForm53 w;
    w.findChild<QToolButton*>("SpeedItem9")->click();
    for (int i = 0; i < 5 && w.timer()->isActive(); ++i)
        w.tick();
    ASSERT_EQ(printing.printed().size(), 2);
    EXPECT_EQ(printing.printed().at(0).text("memo3"), ""); // no months to count
    EXPECT_EQ(printing.printed().at(0).text("memo8"), "30.00");
    EXPECT_EQ(value("select wsfp from sf where sbbh='100002'"), "0000042");
    EXPECT_EQ(prompter->texts(), QStringList({"已打印完毕！"}));
}

// Reprinting three picked rows from 1000 numbers them 0001000..0001002, writes 1003 to BMKKDSP
// at once, prints three-fee receipts too and hands 1003 back to the window however it closes.
TEST_P(ReceiptWindowsTest, BankDebitReceiptReprint)
{
    addDebitRow("100001", 1, 30, 0, 0, 1);
    addDebitRow("100002", 2, 20, 8, 0, 1);
    addDebitRow("100003", 3, 20, 8, 0, 1);
    db().exec("update sf set AQF=4, AQFL=4 where sbbh='100003'");
    TForm53 w;
    {
        TForm72 d(&w);
        d.numberBox()->setText("1000");
        for (int i = 0; i < 3; ++i)
            d.toggleRow(i);
        d.findChild<QPushButton*>("BitBtn2")->click();
        EXPECT_EQ(value("select WSFP from sf where sbbh='100001'"), "0001000");
        EXPECT_EQ(value("select WSFP from sf where sbbh='100003'"), "0001002");
        EXPECT_EQ(value("select count(*) from sf where sele=1"), "0");
        EXPECT_EQ(value("select BMKKDSP from BMJL"), "1003");
        ASSERT_EQ(printing.printed().size(), 3);
        EXPECT_EQ(printing.printed().at(0).text("memo3"), "3"); // monthly fees on the reprint
        EXPECT_EQ(printing.printed().at(2).text("memo60"), "3");
        d.reject();
    }
    EXPECT_EQ(w.numberBox()->text(), "1003");
}

// The collection batch: the meter's second item takes the first number with the first, still
// prints at its own tick and then carries its own number (no printed number is stored nowhere);
// the queue gate holds at one job; a VAT item of a collection customer prints although the
// counts leave it out.
TEST_P(ReceiptWindowsTest, CollectionReceiptBatchStampsTheMetersItems)
{
    addItem("200001", "W01", 3, 10);
    addItem("200001", "W02", 3, 10);
    addItem("200002", "W03", 4, 10);
    db().exec("update tsda5 set WSF=5, WSFL=5");
    {
        TForm114 w;
        EXPECT_EQ(w.findChild<QLabel*>("Label4")->text(), "2");
        EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), "2");
        printing.queue->jobs = 1;
        w.findChild<QToolButton*>("SpeedItem9")->click();
        w.tick();
        EXPECT_TRUE(printing.printed().isEmpty());
        printing.queue->jobs = 0;
        for (int i = 0; i < 6 && w.timer()->isActive(); ++i)
            w.tick();
        EXPECT_EQ(printing.printed().size(), 3);
        EXPECT_EQ(printing.printed().at(0).text("memo40"), "W01");
        EXPECT_EQ(value("select wsfp from tsda5 where wydh='W01'"), "0000041");
        EXPECT_EQ(value("select wsfp from tsda5 where wydh='W02'"), "0000042");
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='200002'"), "0000043");
        EXPECT_EQ(w.findChild<QLabel*>("Label6")->text(), "4");
    }
    EXPECT_EQ(value("select BMWYDSP from BMJL"), "44");
}

// The VAT reprint numbers with eight digits from BMWYDSP, the counter of both receipt batches,
// so a batch opened afterwards goes on above the reprinted numbers, even from an older box; the
// bill row gets the same number. (It counted in the settings row 卫生编号, so the batch printed
// 1000 a second time.) Numbers the old counter row already issued are not issued again.
TEST_P(ReceiptWindowsTest, VatReprintAndTheReceiptBatchesShareOneCounter)
{
    addItem("300001", "W01", 4, 10);
    addItem("300002", "W02", 4, 10);
    db().exec("update tsda5 set WSF=5, WSFL=5, WSCLF=3, WSFP='0000009', SELE='1'");
    addBill("300001", 3, 1, 4, 0, 10);
    addItem("300003", "W03", 3, 10);
    db().exec("update tsda5 set WSF=5, WSFL=5 where sbbh='300003'");
    {
        TForm26 w;
        EXPECT_EQ(w.timer()->interval(), 5000);
        CollectionReceiptReprint d(&w);
        d.numberBox()->setText("1000");
        d.findChild<QPushButton*>("BitBtn2")->click();
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300001'"), "00001000");
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300002'"), "00001001");
        EXPECT_EQ(value("select wsfp from sf where sbbh='300001'"), "00001000");
        EXPECT_EQ(value("select BMWYDSP from BMJL"), "1002");
        EXPECT_EQ(printing.printed().size(), 2);
        EXPECT_EQ(printing.printed().at(0).text("memo9"), "2"); // sanitation with sewage: two rows
        d.accept();
        EXPECT_EQ(w.numberBox()->text(), "1002");
    }
    {
        TForm114 batch;
        batch.numberBox()->setText("1000"); // a box typed before the reprint
        batch.findChild<QToolButton*>("SpeedItem9")->click();
        batch.tick();
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300003'"), "0001002");
    }

    db().exec("insert into base (SM, ST) values ('卫生编号', 5000)");
    db().exec("update tsda5 set SELE='1' where sbbh='300001'");
    TForm26 w;
    CollectionReceiptReprint d(&w);
    d.numberBox()->setText("1003");
    d.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300001'"), "00005000");
    EXPECT_EQ(value("select BMWYDSP from BMJL"), "5001");
}

// Two workstations, one reprinting a VAT receipt and one running a receipt batch from the same
// starting box, never print the same receipt number.
TEST_P(ReceiptWindowsTest, ReprintAndBatchOnTwoWorkstationsNeverShareANumber)
{
    struct ItemHost : ReceiptHost {
        ChargeRow row;
        QDate receiptDate() const override { return QDate(2026, 5, 6); }
        ChargeRow receiptRow() const override { return row; }
        QString receiptPhone(int) const override { return {}; }
        QString receiptOperatorCode() const override { return "07"; }
        bool receiptForCollectionItem() const override { return true; }
    };
    const DocumentMonth may{QDate(2026, 5, 1), QDate(2026, 6, 1), 5};
    for (int round = 0; round < 20; ++round) {
        db().exec("delete from tsda5");
        db().exec("update BMJL set BMWYDSP='41'");
        addItem("300001", "W01", 4, 10);
        addItem("300002", "W02", 3, 10);
        db().exec("update tsda5 set WSF=5, WSFL=5");
        db().exec("update tsda5 set WSFP='0000009', SELE='1' where sbbh='300001'");
        const auto row = [this](const char* meter) {
            QSqlQuery q = db().query("select * from tsda5 where sbbh=:m", {{":m", meter}});
            q.next();
            return ChargeRow::fromRecord(q.record());
        };
        const ChargeRow picked = row("300001"), waiting = row("300002");
        std::atomic<int> turn{0};
        const auto outcome = test::raceTwoConnections(settings(), [&](Db& station) {
            ItemHost h;
            QString box = "41";
            if (turn++ == 0) {
                h.row = picked;
                collection_receipts::StampReprintReceipt(station, collection_receipts::Kind::Vat, "1", 5, h, box);
            } else {
                h.row = waiting;
                QSet<qint64> stamped;
                collection_receipts::StampItemReceipt(station, collection_receipts::Kind::Collection, "1", may, h, box,
                                                      stamped);
            }
        });
        EXPECT_EQ(outcome[0], QString()) << "round " << round;
        EXPECT_EQ(outcome[1], QString()) << "round " << round;
        const qint64 reprinted = value("select wsfp from tsda5 where sbbh='300001'").toLongLong();
        const qint64 batched = value("select wsfp from tsda5 where sbbh='300002'").toLongLong();
        EXPECT_NE(reprinted, batched) << "round " << round;
        EXPECT_EQ(std::min(reprinted, batched), 41);
        EXPECT_EQ(value("select BMWYDSP from BMJL"), "43");
    }
}

RAVIK_DB_TEST_SUITE(ReceiptWindowsTest);
