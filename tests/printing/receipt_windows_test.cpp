#include "printing/collection_receipt_windows.h"
#include "printing/tform53.h"
#include "printing/tform72.h"
#include "tests/printing/window_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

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
        EXPECT_EQ(printing.printed().at(0).text("memo53"), "查询电话：卫生-P1");
        EXPECT_EQ(value("select WSFP || '|' || WSPZ from sf where sbbh='100001'"), "0000041|1");
        EXPECT_EQ(value("select WSFP || '|' || WSPZ from sf where sbbh='100002'"), "0000042|1");
        EXPECT_EQ(w.numberBox()->text(), "43");
        w.numberBox()->setText("50");
    }
    EXPECT_EQ(value("select BMKKDSP from BMJL"), "50");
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

// The collection batch: the meter's two items both take the first number, the second still
// prints at its own tick; the queue gate holds at one job; a VAT item of a collection customer
// prints although the counts leave it out.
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
        EXPECT_EQ(value("select count(*) from tsda5 where wsfp='0000041'"), "2");
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='200002'"), "0000043");
        EXPECT_EQ(w.findChild<QLabel*>("Label6")->text(), "4");
    }
    EXPECT_EQ(value("select BMWYDSP from BMJL"), "44");
}

// The VAT reprint numbers with eight digits from the settings row 卫生编号, which is appended when
// missing and advanced after each row; the bill row gets the same number.
TEST_P(ReceiptWindowsTest, VatReceiptReprintUsesTheSanitationCounter)
{
    addItem("300001", "W01", 4, 10);
    addItem("300002", "W02", 4, 10);
    db().exec("update tsda5 set WSF=5, WSFL=5, WSCLF=3, WSFP='0000009', SELE='1'");
    addBill("300001", 3, 1, 4, 0, 10);
    db().exec("delete from base where SM='卫生编号'");
    TForm26 w;
    EXPECT_EQ(w.timer()->interval(), 5000);
    {
        CollectionReceiptReprint d(&w);
        d.numberBox()->setText("1000");
        d.findChild<QPushButton*>("BitBtn2")->click();
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300001'"), "00001000");
        EXPECT_EQ(value("select wsfp from tsda5 where sbbh='300002'"), "00001001");
        EXPECT_EQ(value("select wsfp from sf where sbbh='300001'"), "00001000");
        EXPECT_EQ(db().scalar("select ST from base where SM='卫生编号'").toInt(), 1002);
        EXPECT_EQ(printing.printed().size(), 2);
        EXPECT_EQ(printing.printed().at(0).text("memo9"), "2"); // sanitation with sewage: two rows
        d.accept();
    }
    EXPECT_EQ(w.numberBox()->text(), "1002");
}

RAVIK_DB_TEST_SUITE(ReceiptWindowsTest);
