// Every report window keeps its picture while it computes: the event loop runs during the work,
// for window events only.
#include "core/report/print_capture.h"
#include "core/ui/busy_work.h"
#include "reports/windows/income_report_window.h"
#include "reports/windows/sanitation_fee_window.h"
#include "reports/windows/security_fee_window.h"
#include "reports/windows/price_report_window.h"
#include "reports/windows/charges_report_window.h"
#include "reports/windows/water_sales_window.h"
#include "reports/windows/bank_report_window.h"
#include "reports/windows/invoice_count_window.h"
#include "reports/windows/bank_office_window.h"
#include "reports/windows/reading_report_window.h"
#include "reports/windows/sewage_fee_window.h"
#include "reports/windows/customer_type_query_window.h"
#include "tests/reports/report_test_support.h"
#include "tests/support/click_probe.h"
#include "tests/support/scripted_prompter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

using namespace ravik;
using namespace ravik::test;

namespace {

// BusyWork's interval is a static setting that outlives the fixture, so SetUp and TearDown must
// stay a pair: without the reset, tests run later in the same process would work with 0.
class BusyWindowsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The test adds no report rows, so the computations are short. At 0 the work need not last
        // any set time before events get a turn.
        BusyWork::setInterval(0);
    }
    void TearDown() override
    {
        BusyWork::setInterval(100);
        DbTest::TearDown();
    }
    ScopedProgramFolder folder_;
    ScopedClock clock_{QDateTime(QDate(2009, 3, 20), QTime(9, 0))};
    ScopedPrompter prompter_;
    report::ScopedPrintCapture capture_;
};

RAVIK_DB_TEST_SUITE(BusyWindowsTest);

// Guards against a computation freezing its window (no event handled until it ends), against a
// timer's job starting in the middle of it, and against the window closing under it.
TEST_P(BusyWindowsTest, EveryReportWindowHandlesWindowEventsWhileItComputes)
{
    ScopedLogin login(settings(), "2", true);
    // TForm45 stands twice because two of its buttons are tried, each on a fresh window. Each open
    // function returns a new object that the loop must own.
    const struct {
        const char* window;
        std::function<QWidget*()> open;
        const char* button;
    } cases[] = {
        {"TForm39", [] { return new TForm39; }, "TeThemeButton3"},
        {"TForm399", [] { return new TForm399; }, "TeThemeButton3"},
        {"TForm40", [] { return new TForm40; }, "TeThemeButton3"},
        {"TForm41", [] { return new TForm41; }, "TeThemeButton3"},
        {"TForm4101", [] { return new TForm4101; }, "TeThemeButton3"},
        {"TForm42", [] { return new TForm42; }, "TeThemeButton3"},
        {"TForm43", [] { return new TForm43; }, "BitBtn3"},
        {"TForm44", [] { return new TForm44; }, "TeThemeButton3"},
        {"TForm45", [] { return new TForm45; }, "Button2"},
        {"TForm45", [] { return new TForm45; }, "Button1"},
        {"TForm539", [] { return new TForm539; }, "TeThemeButton3"},
        {"TForm1144", [] { return new TForm1144; }, "SpeedItem4"},
        {"TForm96", [] { return new TForm96; }, "BitBtn1"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.open());
        w->show();
        // Handles the events that showing the window queued, so they are out of the way before the
        // click.
        QCoreApplication::processEvents();
        auto* button = w->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.window << " " << c.button;

        Probe probe;
        bool timerFiredDuringClick = false;
        QTimer timer; // a timer proper: a zero single shot would be a posted call
        timer.setSingleShot(true);
        // A timeout counts against the window only if it comes while click() is still running; one
        // handled by the later processEvents() leaves the flag false.
        QObject::connect(&timer, &QTimer::timeout, &probe, [&] { timerFiredDuringClick = !probe.clickReturned; });
        timer.start(0);
        // Both events are queued before the click and nothing runs the loop in between, so the
        // probe can get its event early only if the computation itself lets events through.
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
        QCoreApplication::postEvent(w.get(), new QCloseEvent);
        button->click();
        // Must be set before the loop runs again, or the timer's rightful late firing would look
        // like one during the work.
        probe.clickReturned = true;
        QCoreApplication::processEvents();

        EXPECT_TRUE(probe.deliveredDuringClick) << c.window << " " << c.button;
        EXPECT_FALSE(timerFiredDuringClick) << c.window << " " << c.button;
        // processEvents() has run by now, so a close that was merely put off until after the work
        // would have hidden the window too and would fail here.
        EXPECT_TRUE(w->isVisible()) << c.window << " " << c.button;
    }
}

} // namespace
