// The arrears windows render with seeded data. With RAVIK_SCREENSHOTS set, the pictures are kept
// there (run under xvfb-run with QT_QPA_PLATFORM=xcb to see them as a clerk would).
#include "charging/windows/unpaid_fees_window.h"
#include "charging/windows/unpaid_cash_window.h"
#include "charging/windows/deferred_accounts_window.h"
#include "charging/windows/removed_meters_window.h"
#include "charging/windows/unit_collection_report_window.h"
#include "core/app_context.h"
#include "core/ui/record_store.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/screenshots.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace ravik::test {
namespace {

// Renders each arrears window once. Apart from the skip there are no expectations here; the
// figures are checked in the arrears tests.
class ArrearsScreenshotTest : public DbTest {
protected:
    void grab(QWidget& w, const QString& file)
    {
        w.show();
        keepScreenshot(w, file);
    }
};

TEST_P(ArrearsScreenshotTest, WindowsRenderWithSeededData)
{
    // Skips before any seeding, so the other back end costs no more than its set-up.
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "one back end is enough for pictures";
    db().exec("delete from sf");
    // One SKFS value per bill, chosen so that the lists have something to show: 2 for the unpaid
    // cash list, 9 for deferred, 7 for removed meters, 3 and 4 for unit collection.
    const int kinds[] = {2, 2, 9, 7, 3, 4};
    for (int i = 0; i < 6; ++i)
        insertRecord(db(), "sf", {{"SBBH", QString("00010%1").arg(i)}, {"YHBH", QString("10000%1").arg(i)}, {"XLBH", 1},
                                  {"YHMC", "张三"}, {"YHDZ", "人民路1号"}, {"BMDM", "2"}, {"SFBZ", 0}, {"SKFS", kinds[i]},
                                  {"SSJE", 12.5 + i}, {"SSSL", 5.0}, {"SFDJ", 1.5}, {"YSXZ", "1"}, {"ZNYF", 2}});
    AppContext ctx;
    ctx.Connection = settings();
    ctx.DepartmentCode = "2";
    setAppContext(&ctx);
    ScopedPrompter prompter;
    {
        // The inner block destroys the windows before the context they use is cleared.
        TForm13 unpaid;
        grab(unpaid, "TForm13.png");
        TForm14 cash;
        grab(cash, "TForm14.png");
        TForm15 deferred;
        grab(deferred, "TForm15.png");
        TForm17 removed;
        // This list stays empty until a route is chosen.
        removed.listRoute(1);
        grab(removed, "TForm17.png");
        TForm966 units;
        // The statistics likewise show nothing before the first search, so the picture needs this
        // click.
        QTest::mouseClick(units.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
        grab(units, "TForm966.png");
    }
    setAppContext(nullptr);
}

RAVIK_DB_TEST_SUITE(ArrearsScreenshotTest);

} // namespace
} // namespace ravik::test
