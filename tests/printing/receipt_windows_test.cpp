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

RAVIK_DB_TEST_SUITE(ReceiptWindowsTest);
