// The customer windows opened from the main window's buttons, offscreen, as a clerk would.
#include "accounts/windows/customer_detail_window.h"
#include "accounts/windows/customer_browse_window.h"
#include "accounts/windows/customer_maintenance_window.h"
#include "accounts/windows/customer_modification_window.h"
#include "accounts/windows/marked_row_windows.h"
#include "accounts/windows/customer_history_window.h"
#include "core/config/ini_file.h"
#include "core/main_window/main_window.h"
#include "core/security/operator_password.h"
#include "core/ui/window_registry.h"
#include "tests/code_tables/support.h"
#include "tests/customers/customer_rows.h"
#include "tests/support/screenshots.h"
#include "tests/support/workstation.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QLabel>

namespace ravik {
namespace {

class CustomerMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWindow("TForm2", [](QWidget* p) { return new TForm2(p); });
        registerWindow("TForm19", [](QWidget* p) { return new TForm19(p); });
        registerWindow("TForm24", [](QWidget* p) { return openModification(p); });
        registerWindow("TForm9912", [](QWidget* p) { return new TForm9912(p); });
        registerWindow("TForm9913", [](QWidget* p) { return new TForm9913(p); });
        registerWindow("TF_jncs1", [](QWidget* p) { return new TF_jncs1(p); });
        registerWindow("TForm21", [](QWidget* p) { return new TForm21(p); });
        registerWindow("TForm18", [](QWidget* p) { return new TForm18(p); });
        template_ = std::make_unique<test::TestDatabase>(Backend::Sqlite);
        test::setUpWorkstation(folder_, *template_);
        db_ = std::make_unique<Db>(ConnectionSettings::fromIni(IniValues{}, folder_.path()));
        db_->exec("delete from sf");
        test::insertBillRow(*db_, {{"SBBH", "000105"}, {"XLBH", 5}, {"WJBH", 20}, {"YHBH", "005000101"},
                                   {"YHMC", "张三丰"}, {"YHDZ", "幸福路1号"}, {"SFBZ", 2}, {"ZNJ", 1.5}, {"QFSL", 10},
                                   {"SSSL", 12.5}, {"BYYS", 12.5}, {"SFDJ", 1.5}, {"SSJE", 18.75}, {"SYXD", 100}, {"BYXD", 112.5}});
        test::insertBillRow(*db_, {{"SBBH", "000106"}, {"XLBH", 5}, {"WJBH", 30}, {"YHBH", "005000102"},
                                   {"YHMC", "李四"}, {"YHDZ", "和平路1号"}, {"SSJE", 20}});
        test::insertBillRow(*db_, {{"SBBH", "000107"}, {"XLBH", 1}, {"WJBH", 1}, {"YHMC", "王五"}});
    }

    std::unique_ptr<TFORM1> loggedIn(const QString& rights)
    {
        auto w = test::loggedInMainWindow(folder_, rights);
        w->resize(1280, 720);
        return w;
    }

    void save(QWidget* w, const QString& name) { test::keepScreenshot(*w, name); }

    test::ScopedProgramFolder folder_;
    test::ScopedClock clock_{QDateTime(QDate(2015, 12, 20), QTime(9, 5, 12))};
    test::ScopedPrompter prompter_;
    std::unique_ptr<test::TestDatabase> template_;
    std::unique_ptr<Db> db_;
};

// 资料修改 (right 4) opens the maintenance window on the first route; a search by name and the
// detail view of the found row show the row's texts.
TEST_F(CustomerMainWindowTest, MaintenanceWindowSearchAndDetail)
{
    auto w = loggedIn("0001000000000");
    w->findChild<QPushButton*>("RxSpeedButton1")->click();
    auto* maintenance = qobject_cast<TForm2*>(w->context().Slots[SlotTForm2].instance.data());
    ASSERT_TRUE(maintenance);
    EXPECT_EQ(maintenance->windowTitle(), "用户资料修改");
    EXPECT_EQ(maintenance->grid()->model()->rowCount(), 1); // route 1, the department's first
    QTest::qWait(20);

    test::type(maintenance, "ComboBox1", "张三丰");
    QTest::keyClick(maintenance->searchBox()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(maintenance->grid()->model()->rowCount(), 1);
    save(w.get(), "TForm2.png");

    QStringList texts;
    test::onNextDialog([&](QDialog* d) {
        auto* view = static_cast<CustomerDetailView*>(d);
        texts << d->windowTitle() << view->valueText("用户名称：") << view->valueText("违约金额：")
              << view->valueText("欠费水量：") << view->valueText("实收水量：") << view->valueText("本月水费：")
              << view->valueText("收费状况：");
        save(d, "TForm89.png");
    });
    test::clickButton(maintenance, "明细");
    EXPECT_EQ(texts, (QStringList{"资料明细", "张三丰", "1.50", "10.00", "12.5", "18.75", "已收现金"})); // 违约金额 with its cents

    // "修改" warns about the cash payment, then opens the modification form on the row.
    QString loadedName;
    test::onNextDialog([&](QDialog* d) {
        loadedName = static_cast<TForm24*>(d)->boxText("Edit2");
        save(d, "TForm24.png");
    });
    test::clickButton(maintenance, "修改");
    EXPECT_EQ(prompter_->texts().last(), "已收现金!选择确认更改或取消退出！");
    EXPECT_EQ(loadedName, "张三丰");

    // The tools on marked rows open from their buttons.
    for (const auto& [caption, title, file] : QList<std::tuple<QString, QString, QString>>{
             {"修改卡号", "批量修改选定的卡册号", "TForm9912.png"},
             {"阶梯查询", "阶梯水量查询", "TF_jncs1.png"},
             {"导出EX", "将当前选定的资料导出", "TForm21.png"}}) {
        QString shown;
        test::onNextDialog([&, file](QDialog* d) {
            shown = d->windowTitle();
            save(d, file);
        });
        test::clickButton(maintenance, caption);
        EXPECT_EQ(shown, title);
    }

    // The history of the current row, with its charts.
    for (int m = 1; m <= 11; ++m)
        db_->exec(QStringLiteral("insert into dak%1 (SBBH, BMDM, YHMC, CBRQ, BYYS, SSSL, SFBZ) values ('000105', '2', '张三丰', :d, :v, :v, :s)").arg(m),
                  {{":d", db_->dateValue(QDate(2015, m, 8))}, {":v", 8 + (m * 7) % 13}, {":s", m % 3 ? 2 : 0}});
    QString total;
    test::onNextDialog([&](QDialog* d) {
        auto* history = static_cast<TForm18*>(d);
        history->search();
        total = history->Label3->text();
        for (int tab = 0; tab < 3; ++tab) {
            history->tabs()->setCurrentIndex(tab);
            QTest::qWait(30);
            save(d, QStringLiteral("TForm18_%1.png").arg(tab));
        }
    });
    maintenance->openHistory();
    EXPECT_EQ(total, "160");

    // "退出" closes it and shows the customer panel again.
    test::clickButton(maintenance, "退出");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->context().Slots[SlotTForm2].open);
    EXPECT_EQ(w->visibleCategoryPanel(), 3);
}

// 按立户日期查询 sits in the 资料查询 panel (right 12) and lists the department's new customers.
TEST_F(CustomerMainWindowTest, OpeningDateListFromItsPanel)
{
    db_->exec("update sf set LHRQ = :d", {{":d", db_->dateValue(QDate(2015, 12, 20))}});
    auto w = loggedIn("000000000001");
    w->findChild<QPushButton*>("RxSpeedButton9")->click();
    int rows = -1;
    test::onNextDialog([&](QDialog* d) {
        auto* list = static_cast<TForm9913*>(d);
        list->find();
        rows = list->grid()->model()->rowCount();
        save(d, "TForm9913.png");
    });
    w->findChild<QPushButton*>("RxSpeedButton55")->click();
    EXPECT_EQ(rows, 3);
}

// 客服查询 (right 11) opens the browser; without the right the button opens nothing.
TEST_F(CustomerMainWindowTest, BrowserNeedsItsRight)
{
    {
        auto w = loggedIn("0001000000000");
        w->findChild<QPushButton*>("RxSpeedButton4")->click();
        EXPECT_FALSE(w->context().Slots[SlotTForm19].open);
    }
    auto w = loggedIn("0000000000100");
    w->findChild<QPushButton*>("RxSpeedButton4")->click();
    auto* browser = qobject_cast<TForm19*>(w->context().Slots[SlotTForm19].instance.data());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->windowTitle(), "资料浏览");
    test::type(browser, "ComboBox1", "5");
    test::clickButton(browser, "搜索");
    EXPECT_EQ(browser->grid()->model()->rowCount(), 2);
    QTest::qWait(20);
    save(w.get(), "TForm19.png");
}

} // namespace
} // namespace ravik
