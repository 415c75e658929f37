// The number box every window uses for money, volumes, counts and document numbers.
#include "core/text/money.h"
#include "core/ui/number_box.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

// A window holding one box, shown, so its notice has somewhere to stand.
struct BoxWindow {
    QWidget window;
    NumberBox* box;
    explicit BoxWindow(int decimals)
    {
        window.resize(320, 160);
        auto* l = new QVBoxLayout(&window);
        box = new NumberBox(decimals, &window);
        l->addWidget(box);
        l->addStretch();
        window.show();
        box->setFocus();
    }
};

} // namespace

// Guards against a box dropping a typed character without a word (a QSpinBox turned "1.5" into
// 15): a character that is no part of a number is refused at the key with a notice; a "." a
// whole-number box does not take, or decimals beyond what a money box keeps, stay as typed, with
// the notice, and the box holds no number, so the window refuses it by name.
TEST(NumberBox, KeepsWhatIsTypedAndSaysWhatItDoesNotTake)
{
    const struct {
        int decimals;
        const char* keys;
        const char* shown;
        const char* notice;
        std::optional<double> number;
        const char* refusal; // named "金额"
    } cases[] = {
        {0, "15", "15", "", 15, nullptr},
        {0, "1.5", "1.5", "只能输入整数", std::nullopt, "金额必须是整数！"},
        {0, "a", "", "只能输入整数", std::nullopt, "金额必须是整数！"},
        {0, "-3", "3", "", 3, nullptr}, // no negatives in this box: "-" refused, the digit kept
        {2, "abc2.345", "2.345", "最多两位小数", std::nullopt, "金额最多两位小数！"},
        {2, "2.35", "2.35", "", 2.35, nullptr},
        {2, "1.2.3", "1.23", "", 1.23, nullptr}, // the second "." refused
        {2, "3x", "3", "只能输入数字", 3, nullptr},
        {NumberBox::kAnyDecimals, "3500.125", "3500.125", "", 3500.125, nullptr},
        {NumberBox::kAnyDecimals, "", "", "", std::nullopt, "金额必须是数字！"},
    };
    for (const auto& c : cases) {
        BoxWindow w(c.decimals);
        QTest::keyClicks(w.box, QString::fromUtf8(c.keys));
        const std::string name = std::string(c.keys) + " into " + std::to_string(c.decimals);
        EXPECT_EQ(w.box->text(), QString::fromUtf8(c.shown)) << name;
        EXPECT_EQ(w.box->notice(), QString::fromUtf8(c.notice)) << name;
        auto* notice = w.window.findChild<QLabel*>("NumberBoxNotice");
        EXPECT_EQ(notice && notice->isVisible(), *c.notice != 0) << name;
        EXPECT_EQ(w.box->number(), c.number) << name;
        if (c.refusal) {
            EXPECT_EQ(w.box->refusal("金额"), QString::fromUtf8(c.refusal)) << name;
        }
    }
}

// Money boxes give money exactly as typed; a whole-number box out of its range names the range.
TEST(NumberBox, MoneyAndRange)
{
    BoxWindow money(2);
    QTest::keyClicks(money.box, "354.12");
    ASSERT_TRUE(money.box->money());
    EXPECT_EQ(*money.box->money(), Money::fromCents(35412));

    BoxWindow month(0);
    month.box->setRange(1, 12);
    QTest::keyClicks(month.box, "13");
    EXPECT_EQ(month.box->text(), "13");
    EXPECT_EQ(month.box->notice(), "只能输入1到12之间的整数");
    EXPECT_EQ(month.box->whole(), std::nullopt);
    EXPECT_EQ(month.box->refusal("月份"), "月份必须是1到12之间的整数！");
    // A mended text takes the notice away.
    QTest::keyClick(month.box, Qt::Key_Backspace);
    EXPECT_EQ(month.box->whole(), 1);
    EXPECT_EQ(month.box->notice(), "");
}

// The spin button and the arrow keys step a whole-number box within its range, and a changed
// number is told to the window (a QSpinBox's valueChanged); a flagged text is not stepped over.
TEST(NumberBox, SpinButtonAndArrowsStepWithinTheRange)
{
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    auto* box = new NumberBox(0, &window);
    box->setRange(1000, 5000);
    box->setSingleStep(1000);
    box->setValue(3000);
    l->addWidget(numberWithSpin(box, "SpinUp", &window));
    window.show();
    QList<int> told;
    QObject::connect(box, &NumberBox::valueChanged, [&](int v) { told << v; });
    auto* up = window.findChild<QToolButton*>("SpinUp");
    auto* down = window.findChild<QToolButton*>("SpinUpDown");
    ASSERT_TRUE(up && down);
    up->click();
    up->click();
    up->click(); // stops at the top
    EXPECT_EQ(box->text(), "5000");
    QTest::keyClick(box, Qt::Key_Down);
    down->click();
    EXPECT_EQ(box->value(), 3000);
    EXPECT_EQ(told, QList<int>({4000, 5000, 4000, 3000}));
    box->setText("3000.5");
    up->click();
    EXPECT_EQ(box->text(), "3000.5");
    EXPECT_EQ(box->value(), 3000);
}
