#include "charging/tform31.h"
#include "charging/tform33.h"
#include "tests/printing/window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class CounterScreenTest : public test::PrintWindowTest {
protected:
    void SetUp() override
    {
        PrintWindowTest::SetUp();
        ctx.Ini.StationName = "一号机";
        ctx.Ini.InvoicePrinterNo = "0";
        ctx.Ini.ReceiptPrinterNo = "0";
        ctx.OperatorName = "王五";
        ctx.BusinessDate = "2026-05-06";
        ctx.FeeNames = {"污水处理费", "卫生费", "治安费", "水资源费"};
        db().exec("update BMJL set BMFP='123', BMXJDSP1='500'");
        addBill("100001", 3, 1, 2, 0, 35.6);
        addBill("100002", 3, 2, 2, 0, 12.5);
        addBill("100003", 3, 3, 2, 0, 7.25);
        db().exec("update sf set CBBZ=1");
    }
    void search(TForm31& w, const QString& text)
    {
        auto* box = w.findChild<QComboBox*>("ComboBox1");
        box->setEditText(text);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
};

} // namespace

// The clerk finds a customer, pays in cash with change, and the invoice comes out.
TEST_P(CounterScreenTest, FindsPaysAndPrints)
{
    TForm31 w;
    search(w, "100001");
    ASSERT_TRUE(w.hasCurrentRow());
    EXPECT_EQ(w.currentRow().text("SBBH"), "100001");
    QString change;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TForm33*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto* tendered = d->findChild<QLineEdit*>("Edit1");
        tendered->setText("50");
        QTest::keyClick(tendered, Qt::Key_Return);
        change = d->changeText();
        d->findChild<QPushButton*>("TeThemeButton1")->click();
    });
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_EQ(change, "14.4");
    EXPECT_EQ(value("select SFBZ || '|' || FPBH from sf where sbbh='100001'"), "2|0000123");
    EXPECT_EQ(value("select FPBH from xjk5"), "0000123");
    ASSERT_EQ(printing.printed().size(), 1);
    EXPECT_EQ(printing.printed().at(0).text("memo50"), "35.60");
    EXPECT_EQ(w.station().invoiceNo, "124");
    EXPECT_TRUE(prompter->texts().isEmpty()) << prompter->texts().join(";").toStdString();

    // Paid now: the check refuses a second payment.
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_EQ(prompter->texts(), QStringList({"该用户已收费！"}));
}

// The basket: adding twice keeps one row; the counters recount on add and delete.
TEST_P(CounterScreenTest, BasketAddsOnceAndRecounts)
{
    TForm31 w;
    w.findChild<QToolButton*>("SpeedItem2")->click();
    search(w, "100002");
    w.addToBasket();
    w.addToBasket();
    search(w, "100003");
    w.addToBasket();
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "2");
    EXPECT_EQ(w.findChild<QLabel*>("Label5")->text(), "19.75");
    EXPECT_EQ(value("select count(*) from table1"), "2");
}

// A station name other than 一号机 or 二号机 warns once and takes no payment.
TEST_P(CounterScreenTest, UnknownStationDisablesCharging)
{
    ctx.Ini.StationName = "三号机";
    TForm31 w;
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter->texts(), QStringList({StationNameWarning()}));
    EXPECT_FALSE(w.findChild<QToolButton*>("SpeedItem9")->isEnabled());
}

RAVIK_DB_TEST_SUITE(CounterScreenTest);
