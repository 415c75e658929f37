/*
 * Builds the accounts windows one after another over a single set of six customer rows and hands
 * each to the screenshot helper. The rows are updated between windows, so a window shows the state
 * left by the statements before it and the order of the steps matters. Where a window has a route
 * tree, a double-click signal stands in for the user choosing a route. The pictures themselves are
 * not compared with anything here.
 */
#include "accounts/windows/fire_meter_windows.h"
#include "accounts/windows/handheld_windows.h"
#include "accounts/windows/id_card_dialog.h"
#include "accounts/windows/sms_windows.h"
#include "accounts/windows/reading_review_window.h"
#include "accounts/windows/route_adjustment_window.h"
#include "accounts/windows/registration_window.h"
#include "accounts/windows/unread_meters_window.h"
#include "accounts/windows/manual_reading_window.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"
#include "tests/support/screenshots.h"

#include <QTreeWidget>

namespace ravik::test {
namespace {

class AccountsScreenshotTest : public DbTest {
protected:
    void save(QWidget& w, const char* file)
    {
        // Showing only queues the layout and paint work; the event loop has to run once before the
        // capture.
        w.show();
        QApplication::processEvents();
        keepScreenshot(w, QString::fromLatin1(file));
    }
};

// The registration and reading windows render with data. With RAVIK_SCREENSHOTS set, the
// pictures are kept there.
TEST_P(AccountsScreenshotTest, WindowsRender)
{
    // Checked before any row is inserted, so the other back ends skip without touching data.
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "one back end is enough for pictures";
    // Meter numbers are padded to six digits: i = 1 gives 000101. The later updates pick rows by
    // these numbers.
    for (int i = 1; i <= 6; ++i)
        insertRecord(db(), "sf", {{"SBBH", QString::number(100 + i).rightJustified(6, '0')}, {"YHBH", "00100020" + QString::number(i)},
                                  {"YHMC", "城东住户" + QString::number(i)}, {"YHDZ", "建国路" + QString::number(i) + "号"},
                                  {"XLBH", 1}, {"WJBH", i}, {"SKFS", 2}, {"SYXD", 100.0 + i}, {"BYXD", -1.0}, {"CBBZ", 0},
                                  {"SFDJ", 1.5}, {"BMDM", "2"}});
    // Declared ahead of the windows, so both are destroyed after them.
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TForm11 registration;
    registration.resize(900, 640);
    save(registration, "TForm11.png");

    TFORM998 entry;
    auto* tree = entry.findChild<QTreeWidget*>("TreeView1");
    // Without a node, topLevelItem(0) would be null and the picture would lack a chosen route.
    ASSERT_GT(tree->topLevelItemCount(), 0);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    save(entry, "TFORM998.png");

    TForm12 unread;
    tree = unread.findChild<QTreeWidget*>("TreeView1");
    ASSERT_GT(tree->topLevelItemCount(), 0);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    save(unread, "TForm12.png");

    // The dialog gets a pointer to this flag, so the flag must outlive it.
    bool accepted = false;
    IdCardDialog card(IdCardDialog::Purpose::NewCustomer, {}, &accepted);
    save(card, "TForm2177.png");

    db().exec("update sf set byys=80, lsgw=50, byxd=180 where xlbh=1");
    db().exec("update sf set yhxz=3, sssl=12, sele=1 where sbbh='000101'");
    db().exec("update sf set xfsb='000101' where sbbh in ('000102','000103')");
    TForm55 abnormal;
    save(abnormal, "TForm55.png");
    // A reading of 20 is below the previous ones, 101 to 106, which is the kind of row this list
    // takes.
    db().exec("update sf set byxd=20 where xlbh=1");
    TForm279 changed;
    save(changed, "TForm279.png");
    // first() needs a non-empty result; 000102 is the second row inserted above.
    ReviewEditDialog edit(ReviewKind::MeterChange, db(), readRecords(db(), "select * from sf where sbbh='000102'").first(), nullptr);
    save(edit, "TForm276.png");
    TForm62 routes;
    routes.resize(1100, 500);
    tree = routes.findChild<QTreeWidget*>("TreeView1");
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    routes.toggleCurrent();
    save(routes, "TForm62.png");
    TForm301 fire;
    save(fire, "TForm301.png");
    TForm302 attached(db(), "000101", nullptr);
    save(attached, "TForm302.png");
    TForm351 attach;
    save(attach, "TForm351.png");

    // Set before the handheld windows are built.
    app.ctx.Ini.HandheldModel = "栎舟抄表机";
    TForm88088 dispatch;
    tree = dispatch.findChild<QTreeWidget*>("TreeView1");
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    save(dispatch, "TForm88088.png");
    TForm9303 readBack;
    save(readBack, "TForm9303.png");
    TCBJCS link("TCBJCS");
    save(link, "TCBJCS.png");
    db().exec("update sf set sjhm='13911112222'");
    insertRecord(db(), "dfsdl1", {{"id", 1}, {"mobile", "13911112222"}, {"content", "本月水费已出，请及时缴纳。"}});
    TFormMESS sms;
    save(sms, "TFormMESS.png");
}

RAVIK_DB_TEST_SUITE(AccountsScreenshotTest);

} // namespace
} // namespace ravik::test
