// The one Enter rule of every window, through the shared helper.
#include "core/ui/enter_chain.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

// Enter as the clerk types it (to the focused widget), and once more straight into a pick list's
// line edit, which is where an editable list's own keys end up.
void pressEnter(QWidget* w)
{
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) {
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        w->setFocus();
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
}

} // namespace

// Guards against Enter in an editable pick list pressing the dialog's default button (a half-filled
// row stored) and against Enter on a confirm button being ignored: Enter moves to the next input,
// and on a button presses it, in the middle of the chain or at its end.
TEST(EnterChain, MovesThroughInputsAndPressesButtons)
{
    QDialog d;
    auto* name = new QLineEdit(&d);
    auto* bank = new QComboBox(&d);
    auto* pick = new QComboBox(&d);
    auto* check = new QPushButton("检查", &d);
    auto* price = new QLineEdit(&d);
    auto* save = new QPushButton("保存", &d);
    save->setDefault(true);
    check->setAutoDefault(false);
    int saved = 0, checked = 0;
    QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
    QObject::connect(check, &QPushButton::clicked, [&] { ++checked; });
    bank->setEditable(true);
    setEnterChain({name, bank, pick, check, price, save});
    pick->setEditable(true); // made editable after the chain was set
    pick->addItems({"1-工商银行", "2-农业银行"});
    d.show();
    QApplication::setActiveWindow(&d);

    const struct {
        QWidget* at;
        QWidget* focusAfter; // nullptr: a button was pressed
    } steps[] = {{name, bank}, {bank, pick}, {pick, check}, {price, save}};
    for (const auto& s : steps) {
        s.at->setFocus();
        pressEnter(s.at);
        EXPECT_EQ(QApplication::focusWidget(), s.focusAfter) << s.at->metaObject()->className();
    }
    EXPECT_EQ(saved, 0);
    check->setFocus();
    pressEnter(check);
    EXPECT_EQ(checked, 1);
    save->setFocus();
    pressEnter(save);
    EXPECT_EQ(saved, 1);
}
