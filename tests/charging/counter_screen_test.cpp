#include "charging/cash_payment.h"
#include "charging/windows/counter_window.h"
#include "charging/windows/cash_payment_window.h"
#include "charging/windows/basket_payment_window.h"
#include "core/ui/bill_row_changes.h"
#include "core/ui/clerk_style.h"
#include "tests/printing/window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"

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
    EXPECT_EQ(change, "14.40");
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

// The basket: adding twice keeps one row; the counters recount on add and delete; the total the
// clerk takes is shown to two decimals however many the rows hold.
TEST_P(CounterScreenTest, BasketAddsOnceAndRecounts)
{
    db().exec("update sf set SSJE=7.255 where SBBH='100003'");
    TForm31 w;
    w.findChild<QToolButton*>("SpeedItem2")->click();
    search(w, "100002");
    w.addToBasket();
    w.addToBasket();
    search(w, "100003");
    w.addToBasket();
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "2");
    EXPECT_EQ(w.findChild<QLabel*>("Label5")->text(), "19.76");
    EXPECT_EQ(value("select count(*) from table1"), "2");

    // The basket grid and the change show every amount with cents.
    auto* basket = w.findChild<QTableView*>("DBGrid2");
    QStringList captions, first;
    for (int c = 0; c < basket->model()->columnCount(); ++c) {
        captions << basket->model()->headerData(c, Qt::Horizontal).toString();
        first << basket->model()->index(0, c).data().toString();
    }
    EXPECT_EQ(first.value(captions.indexOf("违约金")), "0.00");
    EXPECT_EQ(first.value(captions.indexOf("实收金额")), "12.50");
    // The basket shows several rows, not two, and the window still fits the main window's area on
    // a 1366×768 screen.
    w.resize(1366, 600);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_GE(basket->viewport()->height(), 6 * basket->verticalHeader()->defaultSectionSize());
    EXPECT_LE(w.minimumSizeHint().height(), 600);
    test::keepScreenshot(w, "TForm31_basket.png");
    TForm333 pay(&w, &w);
    auto* tendered = pay.findChild<QLineEdit*>("Edit1");
    tendered->setText("20.26");
    QTest::keyClick(tendered, Qt::Key_Return);
    EXPECT_EQ(pay.changeText(), "0.50");
    test::keepScreenshot(pay, "TForm333.png");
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

// The grid loaded before another station paid or cancelled the row: 收费 and the basket check
// the row as it stands now, and the basket keeps its current amount.
TEST_P(CounterScreenTest, ChecksTheRowAsItStandsNow)
{
    TForm31 w;
    search(w, "100001");
    db().exec("update sf set SFBZ=2 where SBBH='100001'"); // paid at another station
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_EQ(prompter->texts(), QStringList({"该用户已收费！"}));

    search(w, "100001"); // the grid shows it paid
    db().exec("update sf set SFBZ=0 where SBBH='100001'"); // cancelled at another station
    bool opened = false;
    test::onNextDialog([&](QDialog* d) { opened = qobject_cast<TForm33*>(d) != nullptr; });
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(prompter->texts(), QStringList({"该用户已收费！"}));

    w.findChild<QToolButton*>("SpeedItem2")->click();
    db().exec("update sf set SSJE=40 where SBBH='100001'");
    w.addToBasket();
    EXPECT_EQ(db().scalar("select SSJE from table1").toDouble(), 40.0);
    EXPECT_EQ(w.findChild<QLabel*>("Label5")->text(), "40.00");
}

// A database without this station's basket gets it when the counter screen opens.
TEST_P(CounterScreenTest, MakesTheBasketTableWhenMissing)
{
    db().exec("drop table table1");
    TForm31 w;
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter->texts().isEmpty()) << prompter->texts().join(";").toStdString();
    w.findChild<QToolButton*>("SpeedItem2")->click();
    search(w, "100002");
    w.addToBasket();
    EXPECT_EQ(value("select SBBH from table1"), "100002");
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), "1");
}

// After a multi-account payment the grid shows the clerk's search again with the rows' new
// state, not only the last account paid; the same after a cancellation.
TEST_P(CounterScreenTest, GridShowsTheSearchAgainAfterPaymentAndCancellation)
{
    db().exec("update sf set BYXD=-1 where SBBH='100003'");
    TForm31 w;
    w.show(); // 多户收费 opens the dialog only while the basket is shown
    w.findChild<QToolButton*>("SpeedItem2")->click();
    search(w, "3");
    auto* grid = w.findChild<QTableView*>("DBGridEh1");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    for (int row : {1, 2}) {
        grid->selectRow(row);
        w.addToBasket();
    }
    test::onNextDialog([](QDialog* d) { d->findChild<QPushButton*>("BitBtn1")->click(); });
    w.findChild<QToolButton*>("SpeedItem2")->click();
    EXPECT_EQ(value("select count(*) from xjk5"), "2");
    const auto shownAmount = [&](int row) {
        const int column = w.findChild<QTableView*>("DBGridEh1")->model()->columnCount();
        for (int c = 0; c < column; ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == "实收金额")
                return grid->model()->index(row, c).data().toString();
        return QString("?");
    };
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(shownAmount(2), "0.00"); // the unread meter, zeroed by its payment
    test::onNextDialog([](QDialog* d) {
        d->findChild<QTableView*>("DBGrid1")->selectRow(1); // the unread meter's payment
        d->findChild<QPushButton*>("BitBtn1")->click();
    });
    w.findChild<QToolButton*>("SpeedItem1")->click();
    EXPECT_EQ(value("select count(*) from xjk5 where SFYX='注销' and SBBH='100003'"), "1");
    EXPECT_EQ(shownAmount(2), "7.25");
}

// Guards against money without cents and a price cut to two decimals on the counter: 找回金额
// reads "0.00" before any tender, the empty basket "0.00", and the price shows the decimals it
// has in the list and in the payment dialog, as the invoice prints it.
TEST_P(CounterScreenTest, MoneyWithCentsAndThePriceAsStored)
{
    db().exec("update sf set SFDJ=1.567 where SBBH='100001'");
    TForm31 w;
    w.show();
    search(w, "100001");
    auto* grid = w.findChild<QTableView*>("DBGridEh1");
    QString price;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == "单价")
            price = grid->model()->index(0, c).data().toString();
    EXPECT_EQ(price, "1.567");
    w.findChild<QToolButton*>("SpeedItem2")->click(); // the basket, empty
    EXPECT_EQ(w.findChild<QLabel*>("Label5")->text(), "0.00");
    QString change;
    bool priceShown = false;
    test::onNextDialog([&](QDialog* d) {
        change = qobject_cast<TForm33*>(d)->changeText();
        for (QLabel* l : d->findChildren<QLabel*>())
            priceShown = priceShown || l->text() == "1.567";
        test::keepScreenshot(*d, "TForm33_before_tender.png");
        d->reject();
    });
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_EQ(change, "0.00");
    EXPECT_TRUE(priceShown);
}

// Guards against a counter list left as it stood before a month-end run from the main window
// while the counter was open: told of the change, it reads its rows again.
TEST_P(CounterScreenTest, ListFollowsAMonthEndRunMeanwhile)
{
    TForm31 w;
    search(w, "100001");
    auto* grid = w.findChild<QTableView*>("DBGridEh1");
    const auto amount = [&] {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == "实收金额")
                return grid->model()->index(0, c).data().toString();
        return QString("?");
    };
    EXPECT_EQ(amount(), "35.60");
    db().exec("update sf set SSJE=40.1 where SBBH='100001'"); // as a carry leaves the row
    BillRowChanges::announce();
    EXPECT_EQ(amount(), "40.10");
    EXPECT_EQ(w.currentRow().text("SBBH"), "100001");
}

// The tender box opens at the amount 收费金额 shows (two decimals); a tendered text that is no
// number is told so and kept; an amount changed by another station since the dialog opened is
// refused with the new amount, shown, and paid when the clerk confirms again.
TEST_P(CounterScreenTest, CashDialogTakesTheShownAmountAndRechecksIt)
{
    db().exec("update sf set SSJE=354.115 where SBBH='100001'");
    TForm31 w;
    search(w, "100001");
    QStringList seen;
    test::onNextDialog([&](QDialog* d) {
        auto* tendered = d->findChild<QLineEdit*>("Edit1");
        seen << tendered->text();
        QTest::keyClick(tendered, Qt::Key_Return);
        seen << qobject_cast<TForm33*>(d)->changeText();
        tendered->selectAll();
        QTest::keyClicks(tendered, "abc"); // letters are refused at the key
        seen << tendered->text();
        tendered->setText("abc"); // as if pasted past the box's check
        d->findChild<QPushButton*>("TeThemeButton1")->click();
        seen << tendered->text();
        db().exec("update sf set SSJE=360 where SBBH='100001'");
        tendered->setText("400");
        d->findChild<QPushButton*>("TeThemeButton1")->click();
        seen << QString::number(d->isVisible());
        QStringList labels;
        for (QLabel* l : d->findChildren<QLabel*>())
            labels << l->text();
        seen << QString::number(labels.contains("360.00"));
        test::keepScreenshot(*d, "TForm33.png");
        d->findChild<QPushButton*>("TeThemeButton1")->click();
    });
    w.findChild<QToolButton*>("SpeedItem9")->click();
    EXPECT_EQ(seen, QStringList({"354.12", "0.00", "354.12", "abc", "1", "1"}));
    EXPECT_EQ(prompter->texts(), QStringList({"客支金额“abc”不是数字，请重新输入！",
                                             "该用户的收费金额已由354.12变为360.00，请按新的金额收款后再确认！"}));
    EXPECT_EQ(db().scalar("select SSJE from xjk5").toDouble(), 360.0);
}

// Guards against a cash payment that Enter cannot finish (确认 took the focus but ignored Enter)
// and a Tab walk through spin arrows and a date's parts: from 客支金额 two Tabs reach 确认, the
// arrows take no Tab stop, and Enter on the focused 确认 pays.
TEST_P(CounterScreenTest, EnterOnTheFocusedConfirmPays)
{
    useClerkStyle();
    TForm31 w;
    search(w, "100001");
    QStringList walk;
    QString focusAfterChange;
    test::onNextDialog([&](QDialog* d) {
        auto* tendered = d->findChild<QLineEdit*>("Edit1");
        tendered->setFocus();
        for (int i = 0; i < 30; ++i) {
            QWidget* at = d->focusWidget();
            QTest::keyClick(at, Qt::Key_Tab);
            at = d->focusWidget();
            if (at == tendered)
                break;
            walk << at->objectName();
        }
        tendered->setFocus();
        tendered->setText("50");
        QTest::keyClick(tendered, Qt::Key_Return);
        focusAfterChange = d->focusWidget()->objectName();
        test::keepScreenshot(*d, "TForm33_confirm_focus.png");
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
    });
    w.findChild<QToolButton*>("SpeedItem9")->click();
    ASSERT_GE(walk.size(), 2);
    EXPECT_EQ(walk.mid(0, 2), QStringList({"ComboBox1", "TeThemeButton1"})) << walk.join(",").toStdString();
    EXPECT_EQ(walk.filter("SpinButton").size(), 0) << walk.join(",").toStdString();
    EXPECT_EQ(walk.count("DateEdit1"), 1) << walk.join(",").toStdString();
    EXPECT_EQ(focusAfterChange, "TeThemeButton1");
    EXPECT_EQ(value("select SFBZ || '|' || FPBH from sf where sbbh='100001'"), "2|0000123");
    EXPECT_TRUE(prompter->texts().isEmpty()) << prompter->texts().join(";").toStdString();
}

RAVIK_DB_TEST_SUITE(CounterScreenTest);
