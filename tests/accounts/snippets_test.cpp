/*
 * Tests three parts of the accounts windows: the phrase list, the menus that insert from it and
 * add to it, and the card number check. The menus work on the ClipboardLines of the application
 * context, so that test installs a context before building them and removes it at the end. The
 * card cases run first through the plain function and then through the dialog, and both must
 * agree.
 */
#include "accounts/windows/clipboard_menus.h"
#include "accounts/windows/id_card_dialog.h"
#include "tests/code_tables/support.h"

#include <QComboBox>
#include <QMenu>

namespace ravik::test {
namespace {

// Pushes shift the phrases down and drop the thirtieth; a push with nothing selected is empty.
TEST(ClipboardLines, PushKeepsTheNewestThirty)
{
    QStringList lines = {"a", "b"};
    pushClipboardLine(lines, "");
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines.mid(0, 4), (QStringList{"", "a", "b", ""}));
    // After 31 pushes the list runs from 31 down to 2; the 1 has dropped off the end along with
    // the earlier phrases.
    for (int i = 1; i <= 31; ++i)
        pushClipboardLine(lines, QString::number(i));
    EXPECT_EQ(lines.size(), 30);
    EXPECT_EQ(lines.first(), "31");
    EXPECT_EQ(lines.last(), "2");
}

// An item inserts its phrase at the caret (over the selection); a pick list stays as it was.
TEST(ClipboardLines, MenusInsertAndPush)
{
    AppContext ctx;
    ctx.ClipboardLines[0] = "建国路";
    ctx.ClipboardLines[1] = "有限公司";
    setAppContext(&ctx);
    QWidget window;
    auto* name = new QLineEdit("城东号", &window);
    name->setObjectName("ComboEdit3");
    auto* pick = new QComboBox(&window);
    pick->addItems({"交现金", "单位托收"});
    ClipboardMenus menus(&window);
    menus.attach(name);
    menus.attach(pick);
    // Two entries precede the thirty phrases, so action i + 2 belongs to ClipboardLines[i]. The
    // phrase texts stay empty until refresh().
    EXPECT_EQ(menus.menuOf(name)->actions().size(), 32);
    EXPECT_EQ(menus.menuOf(name)->actions()[2]->text(), "");
    menus.refresh();
    EXPECT_EQ(menus.menuOf(name)->actions()[0]->text(), "添加入剪切板");
    EXPECT_EQ(menus.menuOf(pick)->actions()[3]->text(), "有限公司");

    name->setCursorPosition(2);
    menus.menuOf(name)->actions()[2]->trigger();
    EXPECT_EQ(name->text(), "城东建国路号");
    name->setSelection(0, 2);
    menus.menuOf(name)->actions()[3]->trigger();
    EXPECT_EQ(name->text(), "有限公司建国路号");

    // Characters 4 to 6 are 建国路, already first in the list; pushing it again keeps both copies.
    name->setSelection(4, 3);
    menus.menuOf(name)->actions()[0]->trigger();
    EXPECT_EQ(ctx.ClipboardLines.mid(0, 3), (QStringList{"建国路", "建国路", "有限公司"}));
    EXPECT_EQ(menus.menuOf(pick)->actions()[2]->text(), "建国路");

    pick->setCurrentIndex(1);
    menus.menuOf(pick)->actions()[2]->trigger();
    EXPECT_EQ(pick->currentText(), "单位托收");
    menus.menuOf(pick)->actions()[0]->trigger();
    EXPECT_EQ(ctx.ClipboardLines.first(), "");
    setAppContext(nullptr);
}

// Card numbers match whole and exactly.
TEST(IdCard, NumbersMatchExactly)
{
    // These differ by a leading zero alone, so comparing them as integers would let 12345678
    // through.
    const QStringList authorised = {"0012345678", "012345678"};
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"0012345678", true}, {"012345678", true}, {"12345678", false},
                 {"0012345678 ", false}, {"", false}, {"00123456789", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAuthorisedCard(authorised, c.typed), c.accepted) << c.typed;

    for (const auto& c : cases) {
        bool accepted = false;
        IdCardDialog d(IdCardDialog::Purpose::Modification, authorised, &accepted);
        EXPECT_EQ(d.windowTitle(), "要修改保存,请划ID卡");
        d.show();
        auto* e = d.findChild<QLineEdit*>("Edit1");
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        typeKeys(e, c.typed);
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_EQ(accepted, c.accepted) << c.typed;
        // A refused number closes the dialog too, so the outcome must be read from the flag.
        EXPECT_FALSE(d.isVisible());
    }
}

} // namespace
} // namespace ravik::test
