#include "core/ui/bill_row_grid.h"
#include "accounts/windows/reading_review_window.h"
#include "accounts/windows/sms_windows.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QGroupBox>
#include <QPlainTextEdit>

namespace ravik::test {
namespace {

class ReviewWindowTest : public DbTest {};

// Empty lists say so; the edit dialog asks first and a cancel changes nothing; a confirmed row
// leaves the list of the route the window opened on.
TEST_P(ReviewWindowTest, EmptyListsEditAndConfirm)
{
    db().exec("delete from sf");
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    {
        TForm55 empty;
        empty.edit();
        empty.confirm();
        EXPECT_EQ(prompter->texts(), (QStringList{"没有记录可以改！", "已经到最后记录了！"}));
    }
    insertRecord(db(), "sf", {{"SBBH", "000001"}, {"XLBH", 1}, {"WJBH", 1}, {"SYXD", 100.0}, {"BYXD", 90.0}, {"HBSL", 0.0}, {"SKFS", 2},
                              {"SFDJ", 2.0}, {"BMDM", "2"}});
    prompter->shown.clear();
    TForm279 w;
    auto* grid = w.findChild<BillRowGrid*>("DBGrid1")->model();
    ASSERT_EQ(grid->rowCount(), 1);
    prompter->answer({false});
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "换表修改");
        d->findChild<QLineEdit*>("Edit2")->setText("15");
        clickButton(d, "确认");
    });
    w.edit();
    EXPECT_EQ(db().scalar("select hbsl from sf").toDouble(), 0.0);
    prompter->answer({true});
    onNextDialog([](QDialog* d) {
        d->findChild<QLineEdit*>("Edit2")->setText("15");
        clickButton(d, "确认");
    });
    w.edit();
    EXPECT_EQ(db().scalar("select byys from sf").toDouble(), 105.0);
    EXPECT_EQ(prompter->texts(), (QStringList{"选择确认保存或取消退出！", "选择确认保存或取消退出！"}));
    w.confirm();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(db().scalar("select sfpj from sf").toInt(), 0);
    w.restore();
    EXPECT_TRUE(db().scalar("select sfpj from sf").isNull());
}

// Every staging path of the message window needs a text first.
TEST_P(ReviewWindowTest, MessageWindowRefusesAnEmptyText)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFormMESS w;
    w.stageAll();
    w.stageQueried();
    EXPECT_EQ(prompter->texts(), (QStringList{"确认添加全部用户或取消退出！", "请先输入短信内容再进行添加操作！",
                                              "确认添加查询到的用户或取消退出！", "请先输入短信内容再进行添加操作！"}));
    EXPECT_EQ(db().scalar("select count(*) from dfsdl1").toInt(), 0);
    w.findChild<QPlainTextEdit*>("Memo1")->setPlainText("水费");
    EXPECT_EQ(w.findChild<QGroupBox*>("GroupBox2")->title(), "短信内容(内容最多是280字)(字数:4)");
    w.start();
    EXPECT_EQ(prompter->texts().last(), "记录为空请重新添加");
}

RAVIK_DB_TEST_SUITE(ReviewWindowTest);

} // namespace
} // namespace ravik::test
