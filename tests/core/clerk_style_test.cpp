// What every drop-down box shows through the program's style: the focus, and a one-item list.
#include "core/ui/chinese_ui.h"
#include "core/ui/enter_chain.h"
#include "tests/support/screenshots.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

class ClerkStyle : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installChineseUi(*qApp)); }
};

// Lets events run until the condition holds (a second at most).
void waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 50 && !condition(); ++i)
        QTest::qWait(20);
}

// Pixels of the widget's picture in the highlight colour.
int highlighted(QWidget* w)
{
    const QImage image = w->grab().toImage();
    const QRgb mark = w->palette().color(QPalette::Highlight).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == mark ? 1 : 0;
    return n;
}

} // namespace

// Guards against a drop-down box showing nothing when Enter gives it the focus (the clerk
// cannot see where the focus went): with the focus it carries a frame all round.
TEST_F(ClerkStyle, DropDownBoxWithTheFocusShowsAFrame)
{
    QWidget window;
    auto* l = new QHBoxLayout(&window);
    auto* reading = new QLineEdit(&window);
    auto* kind = new QComboBox(&window);
    kind->addItems({"现金收费", "现金支票"});
    auto* pick = new QComboBox(&window);
    pick->setEditable(true);
    pick->addItems({"0.65", "1.00"});
    for (QWidget* w : {static_cast<QWidget*>(reading), static_cast<QWidget*>(kind), static_cast<QWidget*>(pick)})
        l->addWidget(w);
    setEnterChain({reading, kind, pick});
    window.show();
    QApplication::setActiveWindow(&window);
    reading->setFocus();
    const int kindWithout = highlighted(kind), pickWithout = highlighted(pick);
    QTest::keyClick(reading, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), kind);
    // a frame of two pixels all round, where there was none
    EXPECT_GE(highlighted(kind) - kindWithout, 2 * (kind->width() + kind->height())) << "no frame on the list";
    test::keepScreenshot(window, "combo_focus.png");
    QTest::keyClick(kind, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), pick);
    EXPECT_GE(highlighted(pick) - pickWithout, 2 * (pick->width() + pick->height())) << "no frame on the editable list";
}

// Guards against a one-item list opening over its own box (a grey box that looks filled) and the
// click that closes it being swallowed, so the digits typed next were lost: the list drops below
// the box, and the click outside closes it and reaches the box clicked.
TEST_F(ClerkStyle, OneItemListClosesWithoutEatingTheClick)
{
    QWidget window;
    window.resize(400, 200);
    auto* l = new QHBoxLayout(&window);
    auto* kind = new QComboBox(&window);
    kind->addItem("现金收费");
    auto* tendered = new QLineEdit(&window);
    l->addWidget(kind);
    l->addWidget(tendered);
    window.show();
    QApplication::setActiveWindow(&window);
    kind->setFocus();
    kind->showPopup();
    QWidget* popup = kind->view()->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GE(popup->geometry().top(), kind->mapToGlobal(QPoint(0, kind->height())).y() - 1) << "the list covers its box";
    // The click goes the way the window system delivers it, through the popup's handling.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, tendered->mapTo(&window, QPoint(10, tendered->height() / 2)));
    waitUntil([&] { return !popup->isVisible() && window.focusWidget() == tendered; });
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(window.focusWidget(), tendered) << "the click closed the list and went no further";
    QTest::keyClicks(window.focusWidget(), "354");
    EXPECT_EQ(tendered->text(), "354");
    EXPECT_EQ(kind->currentText(), "现金收费");
}

// Guards against a focused button with no mark a clerk can see, Enter that does nothing on a
// focused button that is not the dialog's default, and a date box whose year, month and day take
// a Tab each: the button shows a frame and Enter presses it; Tab leaves the date box at once.
TEST_F(ClerkStyle, FocusedButtonShowsAFrameAndTakesEnterAndTabLeavesADate)
{
    QWidget window;
    auto* l = new QHBoxLayout(&window);
    auto* amount = new QLineEdit(&window);
    auto* date = new QDateEdit(QDate(2026, 5, 6), &window);
    date->setDisplayFormat("yyyy-MM-dd");
    auto* ok = new QPushButton("确认", &window);
    ok->setAutoDefault(false);
    auto* tool = new QToolButton(&window);
    tool->setText("查询");
    tool->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : {static_cast<QWidget*>(amount), static_cast<QWidget*>(date), static_cast<QWidget*>(ok),
                       static_cast<QWidget*>(tool)})
        l->addWidget(w);
    int pressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
    window.show();
    QApplication::setActiveWindow(&window);
    amount->setFocus();
    const int okWithout = highlighted(ok), toolWithout = highlighted(tool);

    QTest::keyClick(amount, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), date);
    QTest::keyClick(date, Qt::Key_Tab); // not on to the month
    ASSERT_EQ(QApplication::focusWidget(), ok);
    EXPECT_GE(highlighted(ok) - okWithout, 2 * (ok->width() + ok->height())) << "no frame on the button";
    test::keepScreenshot(window, "button_focus.png");
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    QTest::keyClick(ok, Qt::Key_Enter);
    EXPECT_EQ(pressed, 2);
    QTest::keyClick(ok, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), date);
    QTest::keyClick(date, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), amount);

    tool->setFocus();
    EXPECT_GE(highlighted(tool) - toolWithout, 2 * (tool->width() + tool->height())) << "no frame on the tool button";

    // A button in an Enter chain keeps the chain's rule.
    int chained = 0;
    setEnterAction(ok, [&] { ++chained; });
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(chained, 1);
    EXPECT_EQ(pressed, 2);
}
