#include "core/banks/bank_picker_window.h"
#include "core/departments/departments_window.h"
#include "core/fees/fees.h"
#include "core/fees/fees_window.h"
#include "core/ui/code_list_page.h"
#include "core/ui/record_store.h"
#include "tests/code_tables/support.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace ravik::test {
namespace {

class FeesTest : public DbTest {
protected:
    QStringList fees()
    {
        QStringList out;
        for (const QVariantMap& r : FeeRows(db()))
            out << valueText(r["st"]) + ":" + r["mt"].toString() + ":" + r["bh"].toString();
        return out;
    }
};

// "新增" numbers the new fee one past the count of fee rows; it is listed, and fees past 4 are
// never published.
TEST_P(FeesTest, AddNumbersPastTheCountAndCloseaPublishesNames)
{
    ScopedAppContext app(settings());
    app.ctx.FeeNames = {"a", "b", "c", "d"};
    ScopedPrompter prompter;
    {
        TFJFSM w;
        w.show();
        EXPECT_EQ(w.windowTitle(), "附加费说明");
        EXPECT_TRUE(w.findChild<QGroupBox*>()->title() == "最多可以设4种附加费");
        clickButton(w.list(), "新增");
        EXPECT_EQ(fees().last(), "5:附加费1:按方数收费");
        EXPECT_EQ(w.list()->rowCount(), 5);
        EXPECT_EQ(w.list()->grid()->item(4, 0)->text(), "5");
        clickButton(w.list(), "退出");
    }
    EXPECT_EQ(app.ctx.FeeNames, (std::array<QString, 4>{"污水处理费", "卫生费", "治安费", "水资源费"}));

    // After deleting fee 2 of the seed four, the count is 3 again (the fee 5 above went too):
    // a second fee 4 appears, and the first 4 in list order names it.
    db().exec("delete from base where sm='附加费' and st=5");
    {
        TFJFSM w;
        w.show();
        w.list()->setCurrentIndex(1);
        clickButton(w.list(), "删除");
        clickButton(w.list(), "新增");
        EXPECT_EQ(fees(), QStringList({"1:污水处理费:按方数收费", "3:治安费:按月定额收费（不用水不收费）",
                                       "4:水资源费:按方数收费", "4:附加费1:按方数收费"}));
        w.reject();
    }
    // fee 2 has no row: its name stays
    EXPECT_EQ(app.ctx.FeeNames, (std::array<QString, 4>{"污水处理费", "卫生费", "治安费", "水资源费"}));
}

// Renaming fee 3 and closing publishes the name; the department list opened afterwards uses it.
TEST_P(FeesTest, RenamedFeeTitlesTheDepartmentPhoneColumn)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    {
        TFJFSM w;
        w.show();
        w.list()->setCurrentIndex(2);
        onNextDialog([](QDialog* d) {
            EXPECT_EQ(d->objectName(), "TFJFEDIT");
            EXPECT_EQ(d->windowTitle(), "附加费编辑");
            EXPECT_EQ(shown(d, "ST"), "3");
            EXPECT_EQ(shown(d, "BH"), "按月定额收费（不用水不收费）");
            EXPECT_EQ(d->findChild<QComboBox*>("BH")->count(), 3);
            type(d, "MT", "垃圾费");
            clickButton(d, "保存");
        });
        clickButton(w.list(), "编辑");
        EXPECT_EQ(w.list()->grid()->item(2, 1)->text(), "垃圾费");
        w.accept();
    }
    EXPECT_EQ(app.ctx.FeeNames[2], "垃圾费");
    TFORMBM departments;
    EXPECT_EQ(departments.list()->grid()->horizontalHeaderItem(6)->text(), "垃圾费电话");
}

// A number that is not whole is refused and the row stays as it was.
TEST_P(FeesTest, NumberThatIsNotWholeIsRefused)
{
    ScopedAppContext app(settings());
    ScopedPrompter prompter;
    TFJFSM w;
    w.show();
    for (const char* number : {"2.5", "ab", ""}) {
        prompter->shown.clear();
        bool stayedOpen = false;
        onNextDialog([&](QDialog* d) {
            type(d, "ST", QString::fromUtf8(number));
            type(d, "MT", "改名");
            clickButton(d, "保存");
            stayedOpen = d->isVisible();
        });
        clickButton(w.list(), "编辑");
        EXPECT_TRUE(stayedOpen) << number;
        EXPECT_EQ(prompter->texts(), QStringList{"序号必须是整数！"}) << number;
        EXPECT_EQ(fees().first(), "1:污水处理费:按方数收费");
    }
}

TEST(PublishedFeeNames, FirstRowOfEachNumberWinsAndMissingNumbersKeepTheirName)
{
    const std::array<QString, 4> old{"o1", "o2", "o3", "o4"};
    const QList<QVariantMap> rows = {
        {{"st", 2.0}, {"mt", "二"}}, {{"st", 4.0}, {"mt", "四"}}, {{"st", 4.0}, {"mt", "又四"}},
        {{"st", 3.0}, {"mt", QVariant()}}, {{"st", 5.0}, {"mt", "五"}}, {{"st", QVariant()}, {"mt", "空"}},
    };
    EXPECT_EQ(PublishedFeeNames(rows, old), (std::array<QString, 4>{"o1", "二", "", "四"}));
}

class BankPickerTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        const char* banks[][2] = {{"110", "工商银行"}, {"998", "邮政储蓄"}, {"555", "交通银行"}, {"200", "工商银行"}};
        for (const auto& b : banks)
            insertRecord(db(), "BANKCODE", {{"CODE", b[0]}, {"BANKNAME", b[1]}});
    }
};

// At opening 998 is offered; ticking the box again leaves it out; clear lists every bank by name.
TEST_P(BankPickerTest, ListsFollowTheTickBox)
{
    ScopedAppContext app(settings());
    TForm311 picker;
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "银行资料");
    EXPECT_TRUE(picker.savingsBox()->isChecked());
    EXPECT_EQ(picker.grid()->horizontalHeaderItem(0)->text(), "开户银行");
    EXPECT_EQ(picker.bankNames(), QStringList({"农村信用合作社", "工商银行", "邮政储蓄", "工商银行"}));
    picker.savingsBox()->click();
    EXPECT_EQ(picker.bankNames(), QStringList({"交通银行", "农村信用合作社", "工商银行", "工商银行", "邮政储蓄"}));
    picker.savingsBox()->click();
    EXPECT_EQ(picker.bankNames(), QStringList({"农村信用合作社", "工商银行", "工商银行"}));
}

// A double click hands the name over and closes the picker; any other close hands nothing.
TEST_P(BankPickerTest, DoubleClickPutsTheNameIntoTheBox)
{
    ScopedAppContext app(settings());
    QLineEdit box;
    box.setText("old");
    onNextDialog([](QDialog* d) {
        auto* picker = qobject_cast<TForm311*>(d);
        ASSERT_TRUE(picker);
        picker->grid()->cellDoubleClicked(2, 0);
    });
    EXPECT_TRUE(TForm311::pickInto(&box));
    EXPECT_EQ(box.text(), "邮政储蓄");

    onNextDialog([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(TForm311::pickInto(&box));
    EXPECT_EQ(box.text(), "邮政储蓄");

    // from the keyboard: the list has the focus, the arrows move, Enter picks
    onNextDialog([](QDialog* d) {
        auto* picker = qobject_cast<TForm311*>(d);
        ASSERT_TRUE(picker);
        QTest::keyClick(picker->grid(), Qt::Key_Down);
        QTest::keyClick(picker->grid(), Qt::Key_Return);
    });
    EXPECT_TRUE(TForm311::pickInto(&box));
    EXPECT_EQ(box.text(), "工商银行");

    // an empty list: a double click does nothing
    db().exec("delete from bankcode");
    TForm311 empty;
    empty.pickRow(0);
    EXPECT_TRUE(empty.chosenBank().isNull());
}

RAVIK_DB_TEST_SUITE(FeesTest);
RAVIK_DB_TEST_SUITE(BankPickerTest);

} // namespace
} // namespace ravik::test
