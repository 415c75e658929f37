// The customer windows opened from the main window's buttons, offscreen, as a clerk would.
#include "accounts/customer_detail_view.h"
#include "accounts/tform19.h"
#include "accounts/tform2.h"
#include "core/config/ini_file.h"
#include "core/main_window/tform1.h"
#include "core/security/operator_password.h"
#include "core/text/gbk.h"
#include "core/ui/window_registry.h"
#include "tests/code_tables/support.h"
#include "tests/customers/customer_rows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace ravik {
namespace {

class CustomerMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerWindow("TForm2", [](QWidget* p) { return new TForm2(p); });
        registerWindow("TForm19", [](QWidget* p) { return new TForm19(p); });
        template_ = std::make_unique<test::TestDatabase>(Backend::Sqlite);
        QDir().mkpath(folder_.file("data"));
        ASSERT_TRUE(QFile::copy(template_->settings().sqliteFile, folder_.file("data/GSData.db")));
        const QStringList lines = {"服务器=", "数据库用户=", "数据库用户密码=", "操作员=管理员", "所属部门=客户服务中心",
                                   "抄表机型号=璞川抄表机", "通信口=com1", "通信波特率=9600", "本机号=一号机",
                                   "自动关机=false", "电话查询=false", "自动结算滞纳金=false", "发票打印机号=0",
                                   "代收票打印机号=0", "数据库类型=ACCESS"};
        QFile f(folder_.file("ryxo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(toGbk(lines.join("\r\n") + "\r\n"));
        f.close();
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
        auto w = std::make_unique<TFORM1>();
        AppContext& ctx = w->context();
        ctx.Ini = LoadIniValues(folder_.path());
        ctx.OperatorName = QStringLiteral("管理员");
        ctx.OperatorCode = QStringLiteral("88");
        ctx.RightsString = rights;
        ctx.DepartmentCode = QStringLiteral("2");
        ctx.DepartmentName = QStringLiteral("客户服务中心");
        w->FormCreate();
        w->resize(1280, 720);
        w->show();
        return w;
    }

    void save(QWidget* w, const QString& name)
    {
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull());
        const QString dir = qEnvironmentVariable("RAVIK_SCREENSHOTS");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(name));
    }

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
    EXPECT_EQ(texts, (QStringList{"资料明细", "张三丰", "1.5", "10.00", "12.5", "18.75", "已收现金"}));

    // "退出" closes it and shows the customer panel again.
    test::clickButton(maintenance, "退出");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->context().Slots[SlotTForm2].open);
    EXPECT_EQ(w->visibleCategoryPanel(), 3);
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
