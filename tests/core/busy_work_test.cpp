// What a long work's moments deliver: the window system's requests, the close among them, while
// the clerk's input waits for the end of the work.
#include "core/ui/busy_work.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace ravik;
using ravik::test::ScriptedPrompter;

namespace {

// Runs its call when a moment of the work delivers it.
class InMoment : public QObject {
public:
    explicit InMoment(std::function<void()> call) : call_(std::move(call))
    {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool ran = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ran = true;
        call_();
        return true;
    }

private:
    std::function<void()> call_;
};

// Keys through the window system, as a keyboard gives them.
void typeInto(QWindow* window, const char* keys)
{
    for (const char* k = keys; *k; ++k)
        QTest::keyClick(window, *k);
}

struct ScopedInterval {
    explicit ScopedInterval(int ms) { BusyWork::setInterval(ms); }
    ~ScopedInterval() { BusyWork::setInterval(100); }
};

} // namespace

// Guards against a close from the window manager waiting behind the work (an X11 platform counts
// it as input, and a moment that left the input to the platform held it back with the keys): the
// program holds the keys itself, so the close arrives and is refused with the work's word while
// the keys typed meanwhile reach their box, in order, only once the work is done.
TEST(BusyWorkTest, TheCloseArrivesDuringTheWorkAndTheKeysAfterIt)
{
    auto owned = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* prompter = owned.get();
    Prompter::install(std::move(owned));
    const ScopedInterval everyChance(0);

    QWidget window;
    window.setWindowTitle("数据结转");
    auto* box = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(box);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QWindow* native = window.windowHandle();
    ASSERT_TRUE(native);

    QString duringWork;
    {
        const BusyWork busy(&window, "正在结转，请稍候");
        InMoment clerk([&] {
            // The clerk types, then the window manager closes the window.
            typeInto(native, "12");
            QCoreApplication::postEvent(native, new QCloseEvent);
        });
        for (int i = 0; i < 3; ++i)
            BusyWork::pulse();
        ASSERT_TRUE(clerk.ran);
        duringWork = box->text();
        EXPECT_EQ(prompter->notices, QStringList{"正在结转，请稍候"});
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_EQ(duringWork, "");
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), "12");
    EXPECT_TRUE(window.isVisible());
    Prompter::install(nullptr);
}

// Guards against the keys that waited reaching the message that follows a work that gave up:
// thrown away and counted.
TEST(BusyWorkTest, KeysThatWaitedForAWorkThatGaveUpAreDroppedAndCounted)
{
    const ScopedInterval everyChance(0);
    QWidget window;
    auto* box = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(box);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    {
        const BusyWork busy(&window);
        InMoment clerk([&] { typeInto(window.windowHandle(), "345"); });
        BusyWork::pulse();
        ASSERT_TRUE(clerk.ran);
    }
    EXPECT_EQ(BusyWork::dropWaitingInput(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), "");
}
