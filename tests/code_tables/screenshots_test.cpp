/*
 * Seeds one row into each of three tables, opens both windows on them under a temporary login
 * state, and saves a picture of each tab, each window and one edit dialog per window. It runs on
 * the SQLite back end and skips the others. It makes no assertions on the pictures' content.
 */
#include "core/code_tables/code_tables_window.h"
#include "core/departments/departments_window.h"
#include "core/ui/code_list_page.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"
#include "tests/support/screenshots.h"

#include <QTabWidget>

namespace ravik::test {
namespace {

class ScreenshotTest : public DbTest {};

// Both windows render their seeded lists. With RAVIK_SCREENSHOTS set, the pictures are kept there.
TEST_P(ScreenshotTest, WindowsRenderWithSeededData)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "one back end is enough for pictures";
    insertRecord(db(), "BANKCODE", {{"CODE", "110"}, {"BANKNAME", "工商银行"}, {"ZRYH", "999"}, {"ZRZH", "6222001"}, {"SM", "银行划款"}});
    insertRecord(db(), "YSXZK", {{"YSXZ", "2"}, {"SZHY", "行政事业"}, {"SFDJ", 3.15}, {"SM", "非居民"}, {"SH", 2.0}});
    insertRecord(db(), "BMJL", {{"BMDM", "3"}, {"BMMC", "城东营业厅"}, {"BMDH", "8123456"}, {"BMXJZYYH", "110"}, {"BMSM", "营业"}});
    // Declared before the windows, so it is destroyed after them and the login state outlasts
    // both.
    ScopedAppContext app(settings());
    TForm3 codes;
    codes.resize(900, 420);
    codes.show();
    for (int tab : {0, 1, 2}) {
        codes.tabs()->setCurrentIndex(tab);
        keepScreenshot(codes, QStringLiteral("TForm3_%1.png").arg(tab));
    }
    TFORMBM departments;
    departments.resize(1100, 300);
    departments.show();
    keepScreenshot(departments, "TFORMBM.png");

    // and one dialog of each window
    const auto grabDialog = [](const QString& file) { onNextDialog([file](QDialog* d) { keepScreenshot(*d, file); }); };
    // The handler has to be registered before openDialog, because it waits for the next dialog.
    grabDialog("TBMJLEDIT.png");
    departments.openDialog(RecordDialog::Mode::Edit);
    grabDialog("TYHEDIT.png");
    codes.openDialog(codeTables().first(), RecordDialog::Mode::Edit);
}

RAVIK_DB_TEST_SUITE(ScreenshotTest);

} // namespace
} // namespace ravik::test
