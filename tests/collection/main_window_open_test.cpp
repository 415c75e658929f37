// The collection windows opened from the main window's buttons, offscreen, with the right
// each button needs.
#include "collection/windows/voucher_print_window.h"
#include "collection/windows/collection_receipt_window.h"
#include "collection/windows/collection_query_window.h"
#include "collection/windows/collection_bookkeeping_window.h"
#include "collection/windows/document_list_window.h"
#include "core/main_window/main_window.h"
#include "core/ui/window_registry.h"
#include "tests/collection/support.h"
#include "tests/support/workstation.h"

#include <QPushButton>

namespace ravik::test {
namespace {

// Clicks buttons of the main window and checks which collection windows or dialogs come up. SetUp
// registers a factory for each window class name and prepares the workstation folder from a SQLite
// template database; loggedIn() then builds a main window on that folder with the given rights.
// Opened windows are read from the context's Slots, dialogs from the titles their handlers
// collect.
class CollectionMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWindow("TForm94", [](QWidget* p) { return new TForm94(p); });
        registerWindow("TForm83", [](QWidget* p) { return new TForm83(p); });
        registerWindow("TForm84", [](QWidget* p) { return new TForm84(p); });
        registerWindow("TForm699", [](QWidget* p) { return new TForm699(p); });
        registerWindow("TForm97", [](QWidget* p) { return new TForm97(p); });
        template_ = std::make_unique<TestDatabase>(Backend::Sqlite);
        setUpWorkstation(folder_, *template_);
    }

    std::unique_ptr<TFORM1> loggedIn(const QString& rights)
    {
        auto w = loggedInMainWindow(folder_, rights);
        w->resize(1280, 720);
        return w;
    }

    // Members are destroyed in reverse order, so the template database goes first and the folder
    // last.
    ScopedProgramFolder folder_;
    ScopedClock clock_{QDateTime(QDate(2026, 3, 10), QTime(9, 5, 12))};
    ScopedPrompter prompter_;
    std::unique_ptr<TestDatabase> template_;
};

// 回单录入 and 单据查询 need right 9 (单位托收); 委邮凭证打印 needs none; 托收做账 and 委邮清单打印
// open their dialogs.
TEST_F(CollectionMainWindowTest, ButtonsOpenTheCollectionWindows)
{
    {
        // The ninth character is the only 0, so right 9 alone is missing; the later login has the
        // opposite, right 9 alone. The block destroys this window before that login.
        auto w = loggedIn("111111110111111");
        w->findChild<QPushButton*>("RxSpeedButton20")->click();
        w->findChild<QPushButton*>("RxSpeedButton38")->click();
        EXPECT_FALSE(w->context().Slots[SlotTForm83].open);
        EXPECT_FALSE(w->context().Slots[SlotTForm84].open);
        w->findChild<QPushButton*>("RxSpeedButton60")->click();
        // The cast gives null for an empty slot as well as for another class, so this checks both
        // that a window opened and its type.
        EXPECT_TRUE(qobject_cast<TForm699*>(w->context().Slots[SlotTForm699].instance.data()));
    }
    auto w = loggedIn("000000001000000");
    w->findChild<QPushButton*>("RxSpeedButton20")->click();
    EXPECT_TRUE(qobject_cast<TForm83*>(w->context().Slots[SlotTForm83].instance.data()));
    w->findChild<QPushButton*>("RxSpeedButton38")->click();
    EXPECT_TRUE(qobject_cast<TForm84*>(w->context().Slots[SlotTForm84].instance.data()));
    QStringList titles;
    // Registered before the click, and again for the second button, so the titles collect in click
    // order.
    onNextDialog([&](QDialog* d) { titles << d->windowTitle(); });
    w->findChild<QPushButton*>("RxSpeedButton19")->click();
    onNextDialog([&](QDialog* d) { titles << d->windowTitle(); });
    w->findChild<QPushButton*>("RxSpeedButton61")->click();
    EXPECT_EQ(titles, QStringList({"托收做账", "委邮发票清单"}));
}

} // namespace
} // namespace ravik::test
