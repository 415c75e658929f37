// The main window and the login, offscreen, with a fixed clock and a scripted prompter.
#include "core/config/ini_file.h"
#include "core/db/db.h"
#include "core/login/login_window.h"
#include "core/main_window/main_window_operations.h"
#include "core/main_window/startup_state.h"
#include "core/main_window/main_window.h"
#include "core/platform/power_off.h"
#include "core/platform/relaunch.h"
#include "core/platform/shell_open.h"
#include "core/security/operator_password.h"
#include "core/text/gbk.h"
#include "core/ui/window_registry.h"
#include "charging/late_fees.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/workstation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace ravik {
namespace {

const QString kPassword = QStringLiteral("shui2015");

// A stand-in for a child window of a subsystem.
class StubWindow : public QWidget {
public:
    explicit StubWindow(QWidget* parent = nullptr) : QWidget(parent) { ++created; }
    static inline int created = 0;
};

template <typename T>
struct ScopedPlatform {
    T* recorder;
    ScopedPlatform()
    {
        auto p = std::make_unique<T>();
        recorder = p.get();
        install(std::move(p));
    }
    ~ScopedPlatform() { install(nullptr); }
    static void install(std::unique_ptr<T> p)
    {
        if constexpr (std::is_same_v<T, RecordingPowerOff>)
            PowerOff::install(std::move(p));
        else if constexpr (std::is_same_v<T, RecordingRelauncher>)
            Relauncher::install(std::move(p));
        else
            ShellOpener::install(std::move(p));
    }
    T* operator->() { return recorder; }
};

// A program folder with ryxo.ini and the embedded database (a copy of the test template).
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        template_ = std::make_unique<test::TestDatabase>(Backend::Sqlite);
        test::setUpWorkstation(folder_, *template_);
        db_ = std::make_unique<Db>(ConnectionSettings::fromIni(IniValues{}, folder_.path()));
        db_->exec(QStringLiteral("update base set password=:p where sm='操作员'"), {{":p", HashOperatorPassword(kPassword)}});
    }

    void writeIni(const QString& autoShutdown, const QString& autoLateFee) { test::writeWorkstationIni(folder_, autoShutdown, autoLateFee); }

    std::unique_ptr<TFORM1> loggedIn(const QString& rights, const QString& department = QStringLiteral("2"))
    {
        return test::loggedInMainWindow(folder_, rights, department);
    }

    QString baseValue(const QString& column, const QString& sm, const QString& mt)
    {
        return db_->scalar(QStringLiteral("select %1 from base where sm=:a and mt=:b").arg(column), {{":a", sm}, {":b", mt}}).toString();
    }

    test::ScopedProgramFolder folder_;
    test::ScopedClock clock_{QDateTime(QDate(2015, 12, 20), QTime(9, 5, 12))};
    test::ScopedPrompter prompter_;
    std::unique_ptr<test::TestDatabase> template_;
    std::unique_ptr<Db> db_;
};

// Login -------------------------------------------------------------------------------------

// Guards the three-strikes rule: two wrong passwords are forgiven, the third ends the login.
TEST_F(MainWindowTest, TwoWrongPasswordsThenTheRightOneLogsIn)
{
    AppContext ctx;
    TRxLoginForm form(ctx);
    ASSERT_TRUE(form.prepare());
    form.show();
    auto* password = form.findChild<QLineEdit*>("Edit1");
    auto* ok = form.findChild<QPushButton*>("TeThemeButton3");
    for (const QString& typed : {QStringLiteral("wrong1"), QStringLiteral("wrong2"), kPassword}) {
        password->clear();
        QTest::keyClicks(password, typed);
        ok->click();
    }
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(prompter_->texts(), QStringList({"密码错误！", "密码错误！"}));
    EXPECT_EQ(ctx.OperatorName, "管理员");
    EXPECT_EQ(ctx.OperatorCode, "88");
    EXPECT_EQ(ctx.DepartmentCode, "2");
    EXPECT_EQ(ctx.DepartmentName, "客户服务中心");
    EXPECT_EQ(ctx.Ini.IniOperator, "管理员");
    EXPECT_EQ(baseValue("lasttime", "操作员", "管理员"), "2015-12-20:9:05:12");
    EXPECT_EQ(baseValue("st", "操作员", "管理员").toDouble(), 2);
}

// Guards the Enter chain: Enter in the password box moves to 确认, Enter there confirms.
TEST_F(MainWindowTest, EnterMovesToConfirmThenConfirms)
{
    AppContext ctx;
    TRxLoginForm form(ctx);
    ASSERT_TRUE(form.prepare());
    form.show();
    auto* password = form.findChild<QLineEdit*>("Edit1");
    auto* ok = form.findChild<QPushButton*>("TeThemeButton3");
    QTest::keyClicks(password, kPassword);
    EXPECT_EQ(password->displayText(), QString(password->text().size(), QLatin1Char('*'))); // like every password box
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), ok);
    EXPECT_EQ(form.result(), 0);
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Guards against a third wrong password letting the program go on to its main window.
TEST_F(MainWindowTest, ThreeWrongPasswordsEndWithoutAMainWindow)
{
    TFORM1 w;
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TRxLoginForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        for (int i = 0; i < 3; ++i) {
            form->findChild<QLineEdit*>("Edit1")->setText(QStringLiteral("wrong"));
            form->findChild<QPushButton*>("TeThemeButton3")->click();
        }
        driven = true;
    });
    EXPECT_FALSE(w.login());
    EXPECT_TRUE(driven);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompter_->texts(), QStringList({"密码错误！", "密码错误！", "密码错误！"}));
}

// Guards the refusals that are not wrong passwords, and the ini rewrite before any check.
TEST_F(MainWindowTest, RefusedNamesDoNotCountAsWrongPasswords)
{
    AppContext ctx;
    TRxLoginForm form(ctx);
    ASSERT_TRUE(form.prepare());
    LoginService& login = form.service();
    struct Case {
        QString op, dept, message;
    };
    const Case cases[] = {
        {"", "客户服务中心", "请选择用户名称！"},
        {"张三", "客户服务中心", "该部门没有此操作员！"},
        {"管理员", "营业所", "该部门没有此操作员！"},
    };
    for (const Case& c : cases) {
        const auto outcome = login.confirm(c.op, c.dept, kPassword, ctx);
        EXPECT_EQ(outcome.kind, LoginService::Outcome::Stay);
        EXPECT_EQ(outcome.messages, QStringList{c.message});
        const IniValues saved = LoadIniValues(folder_.path());
        EXPECT_EQ(saved.IniOperator, c.op);
        EXPECT_EQ(saved.IniDepartment, c.dept);
    }
    EXPECT_EQ(login.wrongPasswords(), 0);
    EXPECT_EQ(login.confirm("管理员", "客户服务中心", kPassword, ctx).kind, LoginService::Outcome::Accept);
}

// Guards against a confirmation without ryxo.ini inventing a configuration file: it fails with
// the file error, and the file stays missing.
TEST_F(MainWindowTest, MissingIniFailsEveryConfirmation)
{
    QFile::remove(folder_.file("ryxo.ini"));
    AppContext ctx;
    TRxLoginForm form(ctx);
    EXPECT_TRUE(form.prepare()); // only cancelling leads on
    ASSERT_EQ(prompter_->texts().size(), 1);
    const QString fileError = prompter_->texts().first();
    form.findChild<QComboBox*>("ComboBox1")->setEditText(QStringLiteral("管理员"));
    form.findChild<QLineEdit*>("Edit1")->setText(kPassword);
    form.findChild<QPushButton*>("TeThemeButton3")->click();
    EXPECT_EQ(prompter_->texts(), QStringList({fileError, fileError}));
    EXPECT_EQ(form.result(), 0);
    EXPECT_FALSE(QFile::exists(folder_.file("ryxo.ini")));
}

// Guards the operator list: named operators of the chosen department only, most logins first.
TEST_F(MainWindowTest, DepartmentChoiceListsItsOperatorsOnly)
{
    db_->exec(QStringLiteral("insert into BMJL (BMDM, BMMC, BMSM) values ('3', '城南营业所', '营业')"));
    db_->exec(QStringLiteral("insert into base (sm, mt, cs, bh, st, dk) values "
                             "('操作员', '李四', '12', '城南营业所', 3, '1'), ('操作员', '王五', '13', '城南营业所', 9, '1'), "
                             "('操作员', null, '14', '城南营业所', 99, '1')"));
    AppContext ctx;
    TRxLoginForm form(ctx);
    ASSERT_TRUE(form.prepare());
    form.show();
    auto* ops = form.findChild<QComboBox*>("ComboBox1");
    auto* depts = form.findChild<QComboBox*>("ComboBox2");
    EXPECT_EQ(ops->currentText(), "管理员");
    ASSERT_EQ(depts->count(), 2);
    depts->setCurrentIndex(depts->findText("城南营业所"));
    EXPECT_EQ(ops->currentText(), "");
    QStringList listed;
    for (int i = 0; i < ops->count(); ++i)
        listed << ops->itemText(i);
    EXPECT_EQ(listed, QStringList({"王五", "李四"}));
    EXPECT_EQ(form.windowTitle(), "系统登陆");
    EXPECT_EQ(form.findChild<QLabel*>("RxLabel4")->text(), "某某供水有限公司MIS系统");
    // The application title, kept out of Qt's display name so no caption gets it appended.
    EXPECT_EQ(applicationTitle(), "某某供水有限公司MIS系统");
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() != applicationTitle());
}

// Guards the mended fault: an operator named like a settings value changes no settings row.
TEST_F(MainWindowTest, LoginStampsOnlyTheOperatorRow)
{
    db_->exec(QStringLiteral("insert into base (sm, mt, st) values ('派工表号', '管理员', 5)"));
    AppContext ctx;
    LoginService login(folder_.path());
    login.loadIni();
    login.connect();
    ASSERT_EQ(login.confirm("管理员", "客户服务中心", kPassword, ctx).kind, LoginService::Outcome::Accept);
    EXPECT_EQ(baseValue("st", "派工表号", "管理员").toDouble(), 5);
    EXPECT_EQ(baseValue("lasttime", "派工表号", "管理员"), "");
    {
        auto w = loggedIn("1");
        prompter_->answer({true});
        w->close();
    }
    EXPECT_EQ(baseValue("lasttime1", "派工表号", "管理员"), "");
    EXPECT_EQ(baseValue("lasttime1", "操作员", "管理员"), "2015-12-20:9:05:12");
}

// Guards the initial-password notice and the re-storing of an old scrambled password as a hash.
TEST_F(MainWindowTest, InitialScrambledPasswordIsNoticedAndRehashed)
{
    const QString initial = initialOperatorPassword();
    db_->exec(QStringLiteral("update base set password=:p where sm='操作员'"), {{":p", ScramblePassword(initial, "管理员")}});
    AppContext ctx;
    LoginService login(folder_.path());
    login.loadIni();
    login.connect();
    const auto outcome = login.confirm("管理员", "客户服务中心", initial, ctx);
    EXPECT_EQ(outcome.kind, LoginService::Outcome::Accept);
    EXPECT_EQ(outcome.messages, QStringList{"你的密码是原始密码，请入系统后更改密码！"});
    const QString stored = baseValue("password", "操作员", "管理员");
    EXPECT_NE(stored, ScramblePassword(initial, "管理员"));
    EXPECT_TRUE(VerifyOperatorPassword(initial, stored, "管理员").ok);
}

// Guards the database set-up form being offered when the database cannot be reached.
TEST_F(MainWindowTest, UnreachableDatabaseOffersTheSetupFormAndEnds)
{
    QFile::remove(folder_.file("ryxo.ini"));
    QFile f(folder_.file("ryxo.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toGbk(QStringList({"服务器=/nonexistent-socket-folder", "数据库用户=nobody", "数据库用户密码=", "操作员=", "所属部门=",
                               "抄表机型号=", "通信口=com1", "通信波特率=", "本机号=", "自动关机=", "电话查询=",
                               "自动结算滞纳金=", "发票打印机号=", "代收票打印机号=", "数据库类型=SQL SERVER"})
                      .join("\r\n")));
    f.close();
    static int shown = 0;
    shown = 0;
    registerWindow("TREGSQL", [](QWidget* p) {
        ++shown;
        auto* d = new QDialog(p);
        QTimer::singleShot(0, d, &QDialog::accept);
        return d;
    });
    AppContext ctx;
    TRxLoginForm form(ctx);
    EXPECT_FALSE(form.prepare());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(prompter_->texts(),
              QStringList{"连接服务器失败！请检查网线或服务器是否开启或服务器未设置正确!\n按确定进入服务器设置界面！"});
    EXPECT_EQ(prompter_->shown.at(0).caption, "连接失败");
}

// Guards against a database without tables reported as a network failure: the clerk is told the
// database is empty, and the set-up form opens on 创建数据库.
TEST_F(MainWindowTest, EmptyDatabaseIsSaidSoAndTheSetupFormOpensOnCreate)
{
    db_.reset();
    const QString file = folder_.file("data/GSData.db");
    ASSERT_TRUE(QFile::remove(file));
    {
        QFile empty(file); // a database file the server part answers for, with no table in it
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    static QString focused;
    focused.clear();
    registerWindow("TREGSQL", [](QWidget* p) {
        auto* d = new QDialog(p);
        auto* create = new QPushButton("创建数据库", d);
        create->setObjectName("TeThemeButton1");
        new QPushButton("保存", d);
        QTimer::singleShot(0, d, [d] {
            focused = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            d->accept();
        });
        return d;
    });
    AppContext ctx;
    TRxLoginForm form(ctx);
    EXPECT_FALSE(form.prepare());
    EXPECT_EQ(focused, "TeThemeButton1");
    EXPECT_EQ(prompter_->texts(),
              QStringList{"已连接到数据库服务器，但数据库GSData.db中没有数据表！\n按确定进入数据库注册界面，按“创建数据库”建立数据表！"});
    EXPECT_EQ(prompter_->shown.at(0).kind, "warn");
}

// Start-up state ------------------------------------------------------------------------------

// Guards the month bounds every subsystem filters by, December included.
TEST(StartupState, MonthBoundsAndRights)
{
    EXPECT_EQ(monthStartText(QDate(2015, 12, 20)), "2015-12-01");
    EXPECT_EQ(nextMonthStartText(QDate(2015, 12, 20)), "2016-1-01");
    EXPECT_EQ(monthStartText(QDate(2015, 3, 5)), "2015-3-01");
    EXPECT_EQ(nextMonthStartText(QDate(2015, 3, 5)), "2015-4-01");

    const auto flags = rightFlagsFrom("1011");
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(flags[size_t(k - 1)], k == 1 || k == 3 || k == 4) << k;
    for (bool f : rightFlagsFrom(""))
        EXPECT_FALSE(f);

    EXPECT_EQ(clockStatusText(QDateTime(QDate(2016, 1, 3), QTime(21, 7))), "当前日期：2016年1月3日21点7分星期日");
    EXPECT_EQ(clockStatusText(QDateTime(QDate(2015, 12, 8), QTime(9, 5))), "当前日期：2015年12月8日9点5分星期二");
}

// Guards the creation handler's state: dates, rights, settings rows, clipboard lines, labels.
TEST_F(MainWindowTest, CreationHandlerFillsTheLoginState)
{
    QFile paste(folder_.file("PASTE.TXT"));
    ASSERT_TRUE(paste.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 40; ++i)
        paste.write(toGbk(QStringLiteral("第%1行\r\n").arg(i)));
    paste.close();

    auto w = loggedIn("1011");
    const AppContext& ctx = w->context();
    EXPECT_EQ(&appContext(), &ctx);
    EXPECT_EQ(ctx.MonthStart, "2015-12-01");
    EXPECT_EQ(ctx.NextMonthStart, "2016-1-01");
    EXPECT_EQ(ctx.BusinessDate, "2015-12-20");
    EXPECT_EQ(ctx.ProgramFolder, folder_.path());
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(ctx.right(k), k == 1 || k == 3 || k == 4) << k;
    EXPECT_TRUE(ctx.ServiceCentreFlag);
    EXPECT_EQ(ctx.MinLateFee, Money()); // the first 最少滞纳金 row holds "0"
    EXPECT_EQ(ctx.LateFeeRate, Money());
    EXPECT_EQ(ctx.ShutdownTime, "23:00");
    EXPECT_FALSE(ctx.IdCardRequired);
    EXPECT_EQ(ctx.FeeNames[0], "污水处理费");
    EXPECT_EQ(ctx.FeeNames[3], "水资源费");
    EXPECT_EQ(ctx.ClipboardLines.size(), 30);
    EXPECT_EQ(ctx.ClipboardLines.first(), "第1行");
    EXPECT_EQ(ctx.ClipboardLines.last(), "第30行");
    EXPECT_EQ(w->windowTitle(), "某某供水有限公司MIS系统");
    EXPECT_EQ(w->statusText(2), "操作员：管理员");
    EXPECT_EQ(w->statusText(3), "代码：88");
    EXPECT_EQ(w->visibleCategoryPanel(), 3);
    EXPECT_FALSE(w->findChild<QLabel*>("RxLabel5")->isEnabled()); // right 14 refused
}

// Navigation -----------------------------------------------------------------------------------

// Guards against a second instance of a held child window, and the bring-forward exception.
TEST_F(MainWindowTest, ChildButtonPressedTwiceLeavesOneInstance)
{
    registerWindow("TForm2", [](QWidget* p) { return new StubWindow(p); });
    registerWindow("TForm19", [](QWidget* p) { return new StubWindow(p); });
    registerWindow("TForm11", [](QWidget* p) { return new StubWindow(p); });
    StubWindow::created = 0;
    auto w = loggedIn("11111111111");
    auto* mdi = w->findChild<QMdiArea*>("MdiArea");
    auto* edit = w->findChild<QPushButton*>("RxSpeedButton1");
    edit->click();
    EXPECT_EQ(w->visibleCategoryPanel(), 0);
    w->ShowCategoryPanel(3);
    edit->click();
    EXPECT_EQ(StubWindow::created, 1);
    EXPECT_EQ(mdi->subWindowList().size(), 1);
    EXPECT_TRUE(w->context().Slots[SlotTForm2].open);

    // 客服查询 opens its window once and then never brings it forward.
    auto* browse = w->findChild<QPushButton*>("RxSpeedButton4");
    browse->click();
    QMdiSubWindow* browseFrame = mdi->activeSubWindow();
    w->findChild<QPushButton*>("RxSpeedButton2")->click(); // 用户登记 comes to the front
    QMdiSubWindow* front = mdi->activeSubWindow();
    ASSERT_NE(front, browseFrame);
    w->ShowCategoryPanel(3);
    browse->click();
    EXPECT_EQ(mdi->activeSubWindow(), front);
    EXPECT_EQ(w->visibleCategoryPanel(), 0);
    EXPECT_EQ(StubWindow::created, 3);

    // A child that closed is created anew.
    w->context().Slots[SlotTForm2].instance->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w->context().Slots[SlotTForm2].open);
    edit->click();
    EXPECT_EQ(StubWindow::created, 4);
    EXPECT_TRUE(w->context().Slots[SlotTForm2].open);
}

// Guards against the main window closing with a child open: the child and its slot handler must
// go while the main window is still whole (its context still current), not after its members.
TEST_F(MainWindowTest, ClosingWithAChildOpenFreesTheChildFirst)
{
    struct Child : QWidget {
        bool* sawMainWindow;
        explicit Child(bool* seen) : sawMainWindow(seen) {}
        ~Child() override { *sawMainWindow = appContext().MainWindow != nullptr; }
    };
    static bool seen = false;
    seen = false;
    registerWindow("TForm2", [](QWidget*) { return new Child(&seen); });
    {
        auto w = loggedIn("11111111111");
        w->findChild<QPushButton*>("RxSpeedButton1")->click();
        w->ShowCategoryPanel(3);
        w->findChild<QPushButton*>("RxSpeedButton2")->click();
        ASSERT_TRUE(w->context().Slots[SlotTForm2].open);
    }
    EXPECT_TRUE(seen);
}

// Guards the rights: a refused category or function button does nothing and says nothing.
TEST_F(MainWindowTest, RefusedRightsDoNothing)
{
    registerWindow("TForm11", [](QWidget* p) { return new StubWindow(p); });
    StubWindow::created = 0;
    auto w = loggedIn("1001");
    w->findChild<QPushButton*>("RxSpeedButton7")->click(); // 水表管理 needs right 6
    EXPECT_EQ(w->visibleCategoryPanel(), 3);
    w->findChild<QPushButton*>("RxSpeedButton2")->click(); // 用户登记 needs right 3
    EXPECT_EQ(StubWindow::created, 0);
    EXPECT_EQ(w->visibleCategoryPanel(), 3);
    w->findChild<QPushButton*>("RxSpeedButton8")->click(); // 水费征收 has no right
    EXPECT_EQ(w->visibleCategoryPanel(), 5);
    EXPECT_EQ(w->findChild<QLabel*>("RxLabel4")->text(), "水费征收");
    EXPECT_EQ(w->findChild<QLabel*>("RxLabel6")->text(), "票据打印");
    EXPECT_TRUE(prompter_->texts().isEmpty());
}

// Guards the exit question, and log-off starting a new instance without asking.
TEST_F(MainWindowTest, ExitAsksAndLogOffRelaunches)
{
    ScopedPlatform<RecordingRelauncher> relauncher;
    auto w = loggedIn("1");
    prompter_->answer({false});
    w->findChild<QPushButton*>("RxSpeedButton56")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(prompter_->texts(), QStringList{"确认要退出系统或取消！"});
    EXPECT_EQ(relauncher->starts, 0);

    w->findChild<QPushButton*>("RxSpeedButton57")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(prompter_->texts().size(), 1);
    EXPECT_EQ(relauncher->starts, 1);
}

// Guards the department switch: code and label change, rights and the service-centre flag do not.
TEST_F(MainWindowTest, DepartmentSwitchChangesTheCurrentDepartmentOnly)
{
    db_->exec(QStringLiteral("insert into BMJL (BMDM, BMMC, BMSM) values ('3', 'A&B营业所', '营业')"));
    auto w = loggedIn("111111111111111");
    EXPECT_TRUE(w->findChild<QLabel*>("RxLabel5")->isEnabled());
    QAction* second = w->findChild<QAction*>("N33");
    ASSERT_TRUE(second->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("N34")->isVisible());
    EXPECT_EQ(second->text(), "A&&B营业所"); // shown as stored, no accelerator
    second->trigger();
    EXPECT_EQ(w->context().DepartmentCode, "3");
    EXPECT_EQ(w->findChild<QLabel*>("RxLabel2")->text(), "A&B营业所");
    EXPECT_EQ(w->context().DepartmentName, "客户服务中心");
    EXPECT_TRUE(w->context().ServiceCentreFlag);

    auto other = loggedIn("111111111111111", "3");
    EXPECT_FALSE(other->findChild<QLabel*>("RxLabel5")->isEnabled());
}

// Guards the shell targets of help and the status bar.
TEST_F(MainWindowTest, HelpAndStatusBarOpenThroughTheShell)
{
    ScopedPlatform<RecordingShellOpener> shell;
    auto w = loggedIn("1");
    w->findChild<QPushButton*>("RxSpeedButton58")->click();
    QTest::mouseClick(w->findChild<QLabel*>("StatusPanel5"), Qt::LeftButton);
    EXPECT_EQ(shell->opened, QStringList({folder_.path() + "help/help.chm", "http://127.0.0.1/customers.php"}));
}

// Timers ---------------------------------------------------------------------------------------

// Guards the clock text and the power-off, which happens at the shutdown time only when switched on.
TEST_F(MainWindowTest, ClockTickWritesTheStatusAndPowersOffOnlyWhenAsked)
{
    struct Case {
        QString autoShutdown;
        QTime at;
        int requests;
    };
    const Case cases[] = {
        {"true", QTime(23, 0, 0), 1},
        {"true", QTime(23, 0, 59), 1},
        {"true", QTime(22, 59, 59), 0},
        {"false", QTime(23, 0, 0), 0},
        {"TRUE", QTime(23, 0, 0), 0},
    };
    for (const Case& c : cases) {
        ScopedPlatform<RecordingPowerOff> power;
        writeIni(c.autoShutdown, "false");
        clock_.clock().set(QDateTime(QDate(2016, 1, 3), c.at));
        auto w = loggedIn("1");
        w->Timer1Timer();
        EXPECT_EQ(power->requests, c.requests) << c.autoShutdown.toStdString() << " " << c.at.toString().toStdString();
        EXPECT_EQ(w->statusText(1), QStringLiteral("当前日期：2016年1月3日%1点%2分星期日").arg(c.at.hour()).arg(c.at.minute()));
        EXPECT_EQ(w->isVisible(), c.requests == 0);
    }
}

// Guards against the window freezing through a settlement: the gauge advances with the rows and
// the main window is painted while the run holds the event loop.
TEST_F(MainWindowTest, SettlementGaugeAdvancesAndTheWindowPaints)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    static std::vector<std::pair<int, int>> seen; // gauge value and paints so far, at each step
    static PaintCounter* counter = nullptr;
    static QProgressBar* gauge = nullptr;
    seen.clear();
    setLateFeeSettlement([](Db& db, Money rate, Money min, const std::function<void(int)>& progress) {
        LateFeeSettlementOptions oneRowAtATime;
        oneRowAtATime.batchRows = 1;
        return SettleLateFees(db, rate, min, [&](int p) {
            progress(p);
            seen.emplace_back(gauge->value(), counter->paints);
        }, oneRowAtATime).ran;
    });
    db_->exec(QStringLiteral("delete from sf"));
    for (const char* meter : {"000001", "000002", "000003", "000004"})
        db_->exec(QStringLiteral("insert into sf (SBBH, BMDM, ZNYF, SKFS, SFBZ, SSSL, SFDJ, QFSL) values (:m, '2', 1, 2, 0, 2, 1.5, 3)"),
                  {{":m", meter}});
    writeIni("false", "true");
    auto w = loggedIn("1");
    PaintCounter paints;
    counter = &paints;
    gauge = w->findChild<QProgressBar*>("Gauge1");
    ASSERT_NE(gauge, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->installEventFilter(&paints);
    w->Timer3Timer();
    w->removeEventFilter(&paints);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, int((i + 1) * 25)) << i;
        EXPECT_GT(seen[i].second, i == 0 ? 0 : seen[i - 1].second) << i; // painted at every step
    }
    setLateFeeSettlement(nullptr);
}

// Guards the daily run: due only with AutoLateFee exactly "true" and no row for today; the run
// charges and records the day, and the checks every 3000 ticks start nothing more.
TEST_F(MainWindowTest, LateFeeRunStartsOnceADay)
{
    setLateFeeSettlement([](Db& db, Money rate, Money min, const std::function<void(int)>& progress) {
        return SettleLateFees(db, rate, min, progress).ran;
    });
    db_->exec(QStringLiteral("delete from sf"));
    db_->exec(QStringLiteral("insert into sf (SBBH, BMDM, ZNYF, SKFS, SFBZ, SSSL, SFDJ) values ('000001', '2', 1, 2, 0, 2, 1.5)"));
    db_->exec(QStringLiteral("update base set mt='0.5' where sm='最少滞纳金'"));

    for (const char* value : {"false", "TRUE"}) {
        writeIni("false", value);
        auto w = loggedIn("1");
        EXPECT_FALSE(w->findChild<QTimer*>("Timer3")->isActive()) << value;
        for (int i = 0; i < 5; ++i)
            w->Timer1Timer();
        EXPECT_EQ(w->lateFeeCheckTicks(), 0);
    }

    writeIni("false", "true");
    auto w = loggedIn("1");
    auto* timer3 = w->findChild<QTimer*>("Timer3");
    ASSERT_TRUE(timer3->isActive());
    EXPECT_EQ(timer3->interval(), 10000);
    w->Timer3Timer();
    EXPECT_FALSE(timer3->isActive());
    EXPECT_EQ(db_->scalar("select count(*) from znjjl").toInt(), 1);
    EXPECT_DOUBLE_EQ(db_->scalar("select ZNJ from sf").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(db_->scalar("select SSJE from sf").toDouble(), 3.5);

    for (int i = 0; i < 3001; ++i)
        w->Timer1Timer();
    EXPECT_EQ(w->lateFeeCheckTicks(), 1);
    EXPECT_FALSE(timer3->isActive());

    auto again = loggedIn("1");
    EXPECT_FALSE(again->findChild<QTimer*>("Timer3")->isActive());
    setLateFeeSettlement({});
}

} // namespace
} // namespace ravik
