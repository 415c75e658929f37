#include "core/departments/departments.h"
#include "core/departments/departments_window.h"
#include "core/ui/code_list_page.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QTableWidget>

namespace ravik::test {
namespace {

class DepartmentsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A second department with an operator, and a base row of another kind that happens to
        // carry the department's name.
        insertRecord(db(), "BMJL", {{"BMDM", "3"}, {"BMMC", "城东营业厅"}, {"BMSM", "营业"}});
        insertRecord(db(), "base", {{"SM", "操作员"}, {"MT", "张三"}, {"CS", "11"}, {"BH", "客户服务中心"}});
        insertRecord(db(), "base", {{"SM", "操作员"}, {"MT", "李四"}, {"CS", "12"}, {"BH", "城东营业厅"}});
        insertRecord(db(), "base", {{"SM", "开户银行"}, {"MT", "x"}, {"BH", "客户服务中心"}});
        insertRecord(db(), "BANKCODE", {{"CODE", "666"}, {"BANKNAME", "工商银行"}, {"ZRYH", "666"}});
        insertRecord(db(), "sf", {{"SBBH", "000001"}, {"BMDM", "2"}});
    }
    QStringList operatorsOf(const QString& department)
    {
        QStringList names;
        for (const QVariantMap& r : readRecords(db(), "select mt from base where sm='操作员' and bh=:a order by rid", {{":a", department}}))
            names << r["mt"].toString();
        return names;
    }
    QVariantMap department(const QString& code)
    {
        return readRecords(db(), "select * from bmjl where bmdm=:a", {{":a", code}}).value(0);
    }
};

// The list carries the 20 columns; the fee telephone columns take the current fee names.
TEST_P(DepartmentsTest, ListTitlesTheFeePhonesFromFeeNames)
{
    ScopedAppContext app(settings());
    app.ctx.FeeNames[2] = "垃圾费";
    TFORMBM w;
    EXPECT_EQ(w.windowTitle(), "部门资料");
    QTableWidget* grid = w.list()->grid();
    ASSERT_EQ(grid->columnCount(), 20);
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "污水处理费电话");
    EXPECT_EQ(grid->horizontalHeaderItem(5)->text(), "卫生费电话");
    EXPECT_EQ(grid->horizontalHeaderItem(6)->text(), "垃圾费电话");
    EXPECT_EQ(grid->horizontalHeaderItem(19)->text(), "委邮代收票号");
    ASSERT_EQ(w.list()->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "客户服务中心");
    EXPECT_EQ(grid->item(0, 14)->text(), "666");
}

// Renaming a department moves its operators (and only them) to the new name; the edit dialog
// shows the bank by name and stores the code of the bank picked by name.
TEST_P(DepartmentsTest, RenamingMovesOnlyItsOperators)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFORMBM w;
    w.show();
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TBMJLEDIT");
        EXPECT_EQ(d->windowTitle(), "部门资料编辑");
        EXPECT_EQ(shown(d, "BMMC"), "客户服务中心");
        EXPECT_EQ(shown(d, "BMXJZYYH"), "工商银行");
        EXPECT_EQ(shown(d, "BMSM"), "营业");
        auto* bank = d->findChild<QComboBox*>("BMXJZYYH");
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank->count(), 2); // 666 and 999 name banks
        type(d, "BMMC", "营业一部");
        type(d, "BMXJZYYH", "农村信用合作社");
        type(d, "BMDYBH", "用户编号");
        clickButton(d, "保存");
    });
    clickButton(w.list(), "编辑");
    EXPECT_EQ(operatorsOf("营业一部"), QStringList({"管理员", "张三"}));
    EXPECT_TRUE(operatorsOf("客户服务中心").isEmpty());
    EXPECT_EQ(operatorsOf("城东营业厅"), QStringList{"李四"});
    EXPECT_EQ(db().scalar("select bh from base where sm='开户银行'").toString(), "客户服务中心");
    const QVariantMap d = department("2");
    EXPECT_EQ(d["bmmc"], "营业一部");
    EXPECT_EQ(d["bmxjzyyh"], "999");
    EXPECT_EQ(d["bmdybh"], "用户编号");
    EXPECT_EQ(w.list()->grid()->item(0, 1)->text(), "营业一部");
    EXPECT_TRUE(prompter->texts().isEmpty());
}

// A bank name no bank carries leaves the code alone; a refused value writes nothing at all,
// the operators keep their department.
TEST_P(DepartmentsTest, UnknownBankKeepsTheCodeAndRefusedValuesRenameNobody)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFORMBM w;
    w.show();
    onNextDialog([](QDialog* d) {
        type(d, "BMXJZYYH", "没有这家银行");
        clickButton(d, "保存");
    });
    clickButton(w.list(), "编辑");
    EXPECT_EQ(department("2")["bmxjzyyh"], "666");

    bool stayedOpen = false;
    onNextDialog([&](QDialog* d) {
        type(d, "BMMC", "新名称");
        type(d, "BMDM", "12345678901");
        clickButton(d, "保存");
        stayedOpen = d->isVisible();
    });
    clickButton(w.list(), "编辑");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(prompter->texts(), QStringList{"部门代码不能超过10个字符！"});
    EXPECT_EQ(operatorsOf("客户服务中心"), QStringList({"管理员", "张三"}));
    EXPECT_EQ(department("2")["bmmc"], "客户服务中心");
}

// Deleting a department removes its operators and its row, and nothing else.
TEST_P(DepartmentsTest, DeletingRemovesItsOperatorsAndItsRowOnly)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFORMBM w;
    w.show();
    const int baseRows = db().scalar("select count(*) from base").toInt();
    const int billRows = db().scalar("select count(*) from sf").toInt();
    prompter->answer({false, true});
    clickButton(w.list(), "删除");
    EXPECT_EQ(operatorsOf("客户服务中心").size(), 2);
    clickButton(w.list(), "删除");
    EXPECT_EQ(prompter->texts(), QStringList({"删除会将该部门的操作员也删除，选择确认立即删除或取消退出！",
                                              "删除会将该部门的操作员也删除，选择确认立即删除或取消退出！"}));
    EXPECT_TRUE(operatorsOf("客户服务中心").isEmpty());
    EXPECT_EQ(db().scalar("select count(*) from base").toInt(), baseRows - 2);
    EXPECT_EQ(db().scalar("select count(*) from base where sm='开户银行' and bh='客户服务中心'").toInt(), 1);
    EXPECT_EQ(operatorsOf("城东营业厅"), QStringList{"李四"});
    EXPECT_TRUE(department("2").isEmpty());
    EXPECT_FALSE(department("3").isEmpty());
    EXPECT_EQ(db().scalar("select count(*) from sf").toInt(), billRows);
    EXPECT_EQ(db().scalar("select count(*) from sfyuan").toInt(), 1);
    EXPECT_EQ(w.list()->rowCount(), 1);
}

// A department added through the add dialog has no kind; the print-number box starts as
// "水表编号"; a bank picked by name gives its code.
TEST_P(DepartmentsTest, AddedDepartmentHasNoKindUntilEdited)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFORMBM w;
    w.show();
    onNextDialog([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "TBMJLadd");
        EXPECT_FALSE(d->findChild<QWidget*>("BMSM"));
        EXPECT_EQ(shown(d, "BMDYBH"), "水表编号");
        EXPECT_EQ(shown(d, "BMPGBH"), "水表编号");
        type(d, "BMDM", "4");
        type(d, "BMMC", "城西营业厅");
        type(d, "BMXJZYYH", "工商银行");
        type(d, "BMFP", "100");
        clickButton(d, "保存");
    });
    clickButton(w.list(), "新增");
    QVariantMap d = department("4");
    EXPECT_EQ(d["bmmc"], "城西营业厅");
    EXPECT_EQ(d["bmxjzyyh"], "666");
    EXPECT_EQ(d["bmfp"], "100");
    EXPECT_EQ(d["bmwyp"], "");
    EXPECT_EQ(d["bmdybh"], "水表编号");
    EXPECT_TRUE(d["bmsm"].isNull());
    ASSERT_EQ(w.list()->rowCount(), 3);

    onNextDialog([](QDialog* dlg) {
        EXPECT_EQ(shown(dlg, "BMSM"), "营业");
        clickButton(dlg, "保存");
    });
    clickButton(w.list(), "编辑"); // the new row is current
    EXPECT_EQ(department("4")["bmsm"], "营业");
}

// The cash bank items are the names of the banks that ZRYH values point to.
TEST_P(DepartmentsTest, CashBankItemsNameTheReceivingBanks)
{
    insertRecord(db(), "BANKCODE", {{"CODE", "777"}, {"BANKNAME", "建设银行"}, {"ZRYH", "555"}});
    EXPECT_EQ(CashBankNames(db()), QStringList({"工商银行", "农村信用合作社"}));
    EXPECT_EQ(BankCodeOfName(db(), "建设银行").value_or("none"), "777");
    EXPECT_FALSE(BankCodeOfName(db(), "建设").has_value());
}

RAVIK_DB_TEST_SUITE(DepartmentsTest);

} // namespace
} // namespace ravik::test
