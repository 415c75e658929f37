#include "core/config/ini_file.h"
#include "core/login/login_service.h"
#include "core/operators/admin_gate_window.h"
#include "core/operators/operator_maintenance_window.h"
#include "core/operators/operator_rights_window.h"
#include "core/operators/operators.h"
#include "core/settings/system_settings.h"
#include "core/security/operator_password.h"
#include "tests/operators/test_helpers.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace ravik;

namespace {

const QString kOperator = QStringLiteral("操作员");

QVariantMap operatorRow(Db& db, const QString& name)
{
    const auto rows = test::readRows(db, "base", "sm=:s and mt=:m", {{":s", kOperator}, {":m", name}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QString storedPassword(Db& db, const QString& name) { return operatorRow(db, name).value("password").toString(); }

} // namespace

class OperatorsTest : public test::DbTest {};

// A new operator must be able to log in at once with the password typed at creation, and the
// password must not be stored in any readable form.
TEST_P(OperatorsTest, NewOperatorLogsInWithThePasswordTypedAtCreation)
{
    AddOperator(db(), {"张三", "07", "ab12", "客户服务中心"});
    const QVariantMap row = operatorRow(db(), "张三");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row["cs"].toString(), "07");
    EXPECT_EQ(row["bh"].toString(), "客户服务中心");
    EXPECT_EQ(row["dk"].toString(), QString(31, '1'));
    EXPECT_DOUBLE_EQ(row["st"].toDouble(), 0.0);
    EXPECT_TRUE(row["bz"].isNull());
    const QString stored = row["password"].toString();
    EXPECT_FALSE(stored.contains("ab12"));
    EXPECT_NE(stored, ScramblePassword("ab12", "张三"));
    EXPECT_TRUE(VerifyOperatorPassword("ab12", stored, "张三").ok);
    EXPECT_FALSE(VerifyOperatorPassword("ab13", stored, "张三").ok);
}

// A second operator with an existing code is refused; the same name is accepted.
TEST_P(OperatorsTest, DuplicateCodeIsRefusedButDuplicateNameIsNot)
{
    AddOperator(db(), {"李四", "11", "1", "客户服务中心"});
    try {
        AddOperator(db(), {"王五", "11", "1", "客户服务中心"});
        FAIL() << "duplicate code accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), operator_text::kDuplicateCode);
    }
    // A settings row holding the same text in CS is not an operator.
    test::insertRow(db(), "base", {{"SM", "系统管理员"}, {"CS", "12"}});
    EXPECT_NO_THROW(AddOperator(db(), {"李四", "12", "2", "客户服务中心"}));
    EXPECT_EQ(db().scalar("select count(*) from base where sm=:s and mt=:m", {{":s", kOperator}, {":m", "李四"}}).toInt(), 2);
}

// Resetting gives the initial password, which verifies and is recognised as not yet changed.
TEST_P(OperatorsTest, ResetGivesTheInitialPassword)
{
    AddOperator(db(), {"赵六", "21", "secret", "客户服务中心"});
    const qint64 id = db().scalar("select rid from base where mt=:m", {{":m", "赵六"}}).toLongLong();
    ResetOperatorPassword(db(), id);
    const QString stored = storedPassword(db(), "赵六");
    EXPECT_TRUE(VerifyOperatorPassword(initialOperatorPassword(), stored, "赵六").ok);
    EXPECT_FALSE(VerifyOperatorPassword("secret", stored, "赵六").ok);
    EXPECT_EQ(initialOperatorPassword().size(), 1);
}

// After a reset the operator logs in with the initial password and is told to change it.
TEST(OperatorLogin, ResetPasswordLogsInWithTheInitialPasswordNotice)
{
    test::ScopedProgramFolder folder;
    {
        QFile f(folder.file("ryxo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    IniValues ini;
    ini.DbType = "ACCESS"; // the embedded database file beside the program
    SaveIniValues(ini, folder.path());
    LoginService login(folder.path());
    login.loadIni();
    login.connect(); // creates the database with its seed rows
    {
        Db db(ConnectionSettings::fromIni(ini, folder.path()));
        AddOperator(db, {"吴十", "61", "typed1", "客户服务中心"});
        AppContext ctx;
        EXPECT_EQ(login.confirm("吴十", "客户服务中心", "typed1", ctx).kind, LoginService::Outcome::Accept);
        ResetOperatorPassword(db, db.scalar("select rid from base where mt=:m", {{":m", "吴十"}}).toLongLong());
    }
    AppContext ctx;
    const LoginService::Outcome outcome = login.confirm("吴十", "客户服务中心", initialOperatorPassword(), ctx);
    EXPECT_EQ(outcome.kind, LoginService::Outcome::Accept);
    EXPECT_EQ(outcome.messages, QStringList({"你的密码是原始密码，请入系统后更改密码！"}));
    EXPECT_EQ(ctx.OperatorName, "吴十");
    EXPECT_EQ(ctx.RightsString, QString(31, '1'));
}

// Rights strings: "1" ticks, "0" clears, anything else and missing positions leave a box alone.
TEST(OperatorRights, ApplyAndCompose)
{
    RightBoxes boxes{};
    boxes[4] = true;
    boxes[14] = true;
    ApplyRights("1011x", boxes);
    EXPECT_EQ(ComposeRights(boxes), "101110000000001");
    ApplyRights(QString(31, '0'), boxes);
    EXPECT_EQ(ComposeRights(boxes), QString(15, '0'));
    ApplyRights(QString(31, '1'), boxes);
    EXPECT_EQ(ComposeRights(boxes), QString(15, '1'));
}

// The rights window saves exactly the 15 characters of its boxes and switches the ID-card row.
TEST_P(OperatorsTest, RightsWindowSavesTheFifteenBoxes)
{
    test::ScopedAppContext ctx(settings());
    AddOperator(db(), {"钱七", "31", "1", "客户服务中心"});
    AddOperator(db(), {"", "32", "1", "客户服务中心"}); // no window checks that a name is typed
    test::ScopedPrompter prompter;
    TForm16 w;
    auto* combo = w.findChild<QComboBox*>("ComboBox1");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "");
    EXPECT_FALSE(w.findChild<QCheckBox*>("CheckBox15")->isChecked()); // seed row says "否"

    // Saving with no operator chosen changes no rights but still writes the switch.
    w.findChild<QCheckBox*>("CheckBox15")->setChecked(true);
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(operatorRow(db(), "钱七").value("dk").toString(), QString(31, '1'));
    EXPECT_EQ(operatorRow(db(), "").value("dk").toString(), QString(31, '1'));
    EXPECT_EQ(db().scalar("select mt from base where sm=:s order by rid", {{":s", "启用ID卡"}}).toString(), "是");
    EXPECT_TRUE(appContext().IdCardRequired);

    const int index = combo->findText("钱七");
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    emit combo->textActivated("钱七");
    for (int k = 1; k <= 15; ++k)
        EXPECT_TRUE(w.findChild<QCheckBox*>(QString("CheckBox%1").arg(k))->isChecked()) << k;
    for (int k : {2, 5, 15})
        w.findChild<QCheckBox*>(QString("CheckBox%1").arg(k))->setChecked(false);
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(operatorRow(db(), "钱七").value("dk").toString(), "101101111111110");
    EXPECT_EQ(db().scalar("select mt from base where sm=:s order by rid", {{":s", "启用ID卡"}}).toString(), "否");
    EXPECT_FALSE(appContext().IdCardRequired);
    EXPECT_EQ(prompter->texts(), QStringList({operator_text::kRightsSaved, operator_text::kRightsSaved}));
}

// A missing ID-card row is appended with the switch.
TEST_P(OperatorsTest, MissingIdCardRowIsAppended)
{
    db().exec("delete from base where sm=:s", {{":s", "启用ID卡"}});
    EXPECT_FALSE(IdCardSwitch(db()).has_value());
    SaveOperatorRights(db(), std::nullopt, QString(15, '1'), true);
    EXPECT_EQ(db().scalar("select count(*) from base where sm=:s and mt=:m", {{":s", "启用ID卡"}, {":m", "是"}}).toInt(), 1);
    EXPECT_EQ(IdCardSwitch(db()), std::optional<bool>(true));
}

// A new database has no administrator password: it is set once, typed twice, then checked.
TEST_P(OperatorsTest, AdministratorPasswordIsSetOnceThenChecked)
{
    EXPECT_FALSE(AdministratorPasswordIsSet(db()));
    EXPECT_FALSE(CheckAdministratorPassword(db(), ""));
    const struct {
        QString typed, again, message;
    } refused[] = {{"", "", operator_text::kEnterPassword}, {"abc", "abd", operator_text::kPasswordsDiffer}};
    for (const auto& c : refused) {
        try {
            SetFirstAdministratorPassword(db(), c.typed, c.again);
            ADD_FAILURE() << c.typed.toStdString();
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_FALSE(AdministratorPasswordIsSet(db()));

    SetFirstAdministratorPassword(db(), "abc", "abc");
    EXPECT_TRUE(AdministratorPasswordIsSet(db()));
    EXPECT_THROW(SetFirstAdministratorPassword(db(), "x", "x"), UserError); // only the first time
    EXPECT_TRUE(CheckAdministratorPassword(db(), "abc"));
    EXPECT_FALSE(CheckAdministratorPassword(db(), "abd"));

    try {
        ChangeAdministratorPassword(db(), "wrong", "new1");
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), operator_text::kWrongOldPassword);
    }
    ChangeAdministratorPassword(db(), "abc", "new1");
    EXPECT_TRUE(CheckAdministratorPassword(db(), "new1"));
    EXPECT_FALSE(CheckAdministratorPassword(db(), "abc"));
}

// An administrator password still in the old scrambled form is accepted and replaced by a hash.
TEST_P(OperatorsTest, OldScrambledAdministratorPasswordIsRehashed)
{
    const QString old = ScramblePassword("pw88", administratorKey());
    db().exec("update base set password=:p where sm=:s", {{":p", old}, {":s", "系统管理员"}});
    EXPECT_TRUE(CheckAdministratorPassword(db(), "pw88"));
    const QString now = db().scalar("select password from base where sm=:s", {{":s", "系统管理员"}}).toString();
    EXPECT_NE(now, old);
    EXPECT_TRUE(VerifyOperatorPassword("pw88", now, administratorKey()).ok);
    EXPECT_FALSE(VerifyOperatorPassword("pw88", now, administratorKey()).needsRehash);
}

// The own-password change finds the operator row only, not another kind of row with that name.
TEST_P(OperatorsTest, OwnPasswordChangeFindsTheOperatorRow)
{
    test::insertRow(db(), "base", {{"SM", "单位名称"}, {"MT", "孙八"}});
    AddOperator(db(), {"孙八", "41", "old1", "客户服务中心"});
    try {
        ChangeOwnPassword(db(), "孙八", "bad", "new2");
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), operator_text::kWrongOldPassword);
    }
    ChangeOwnPassword(db(), "孙八", "old1", "new2");
    EXPECT_TRUE(VerifyOperatorPassword("new2", storedPassword(db(), "孙八"), "孙八").ok);
    EXPECT_EQ(db().scalar("select count(*) from base where sm=:s and password is not null", {{":s", "单位名称"}}).toInt(), 0);
}

// The maintenance window adds an operator from its boxes and lists it.
TEST_P(OperatorsTest, MaintenanceWindowAddsAndRefusesADuplicateCode)
{
    test::ScopedAppContext ctx(settings());
    test::ScopedPrompter prompter;
    TForm32 w;
    auto* grid = w.findChild<QTableView*>();
    const int before = grid->model()->rowCount();
    w.findChild<QLineEdit*>("Edit1")->setText("周九");
    QTest::keyClicks(w.findChild<QLineEdit*>("Edit6"), "51");
    QTest::keyClicks(w.findChild<QLineEdit*>("Edit2"), "pw51");
    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts(), QStringList({operator_text::kSaved}));
    EXPECT_EQ(grid->model()->rowCount(), before + 1);
    EXPECT_TRUE(VerifyOperatorPassword("pw51", storedPassword(db(), "周九"), "周九").ok);
    EXPECT_EQ(operatorRow(db(), "周九").value("bh").toString(), "客户服务中心");

    w.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts().last(), operator_text::kDuplicateCode);
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit6")->text(), "");
    EXPECT_EQ(w.findChild<QLineEdit*>("Edit1")->text(), "周九");

    // A login count changed in the grid is saved when the cursor leaves the row, not before.
    auto* model = grid->model();
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 1).data().toString() == "周九")
            row = r;
    ASSERT_GE(row, 0);
    grid->setCurrentIndex(model->index(row, 5));
    EXPECT_FALSE(model->setData(model->index(row, 5), "x", Qt::EditRole));
    EXPECT_FALSE(model->setData(model->index(row, 2), "99", Qt::EditRole)); // the code is read-only
    ASSERT_TRUE(model->setData(model->index(row, 5), "7", Qt::EditRole));
    EXPECT_DOUBLE_EQ(operatorRow(db(), "周九").value("st").toDouble(), 0.0);
    grid->setCurrentIndex(model->index(row == 0 ? 1 : 0, 0));
    EXPECT_DOUBLE_EQ(operatorRow(db(), "周九").value("st").toDouble(), 7.0);
    EXPECT_EQ(operatorRow(db(), "周九").value("cs").toString(), "51");
}

// The gate on a new database asks for the administrator password twice, then opens the
// maintenance window; afterwards it lets in only that password.
TEST_P(OperatorsTest, GateSetsTheFirstPasswordThenChecksIt)
{
    test::ScopedAppContext ctx(settings());
    test::ScopedPrompter prompter;
    auto closeModalSoon = [] {
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
    };
    {
        TForm34 gate;
        ASSERT_TRUE(gate.settingFirstPassword());
        auto* edit1 = gate.findChild<QLineEdit*>("Edit1");
        QTest::keyClick(edit1, Qt::Key_Return);
        EXPECT_EQ(prompter->texts(), QStringList({operator_text::kEnterPassword}));
        QTest::keyClicks(edit1, "adm1");
        QTest::keyClicks(gate.findChild<QLineEdit*>("Edit2"), "adm2");
        gate.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts().last(), operator_text::kPasswordsDiffer);
        EXPECT_FALSE(AdministratorPasswordIsSet(db()));
        QTest::keyClicks(edit1, "adm1");
        QTest::keyClicks(gate.findChild<QLineEdit*>("Edit2"), "adm1");
        closeModalSoon();
        gate.findChild<QPushButton*>("TeThemeButton1")->click();
        EXPECT_EQ(prompter->texts().last(), operator_text::kAdminPasswordSet);
        EXPECT_EQ(gate.result(), QDialog::Accepted);
    }
    TForm34 gate;
    ASSERT_FALSE(gate.settingFirstPassword());
    auto* edit1 = gate.findChild<QLineEdit*>("Edit1");
    QTest::keyClicks(edit1, "adm2");
    gate.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(prompter->texts().last(), operator_text::kWrongPassword);
    EXPECT_EQ(edit1->text(), "");
    EXPECT_NE(gate.result(), QDialog::Accepted);
    QTest::keyClicks(edit1, "adm1");
    const int shown = int(prompter->texts().size());
    closeModalSoon();
    gate.findChild<QPushButton*>("TeThemeButton1")->click();
    EXPECT_EQ(int(prompter->texts().size()), shown);
    EXPECT_EQ(gate.result(), QDialog::Accepted);
}

RAVIK_DB_TEST_SUITE(OperatorsTest);

namespace {

class GuardRaceTest : public test::DbTest {};

// Guards against two workstations both passing a "not there yet" check and writing the same row
// twice: each operation runs twenty times on two connections at once.
TEST_P(GuardRaceTest, TwoWorkstationsAtOnceWriteEachRowOnce)
{
    for (int round = 0; round < 20; ++round) { // only the run that gets in hashes a password
        SCOPED_TRACE(round);
        const QString code = QStringLiteral("R%1").arg(round);
        const auto added = test::raceTwoConnections(settings(), [&](Db& own) {
            AddOperator(own, {QStringLiteral("赛跑"), code, QStringLiteral("1"), QStringLiteral("客户服务中心")});
        });
        ASSERT_TRUE(added[0] && added[1]);
        EXPECT_EQ(QStringList({*added[0], *added[1]}).count(operator_text::kDuplicateCode), 1);
        EXPECT_EQ(db().scalar("select count(*) from base where sm=:s and cs=:c", {{":s", kOperator}, {":c", code}}).toInt(), 1);

        const QString dept = QStringLiteral("9");
        db().exec("delete from base where bmdm=:d", {{":d", dept}});
        const auto opened = test::raceTwoConnections(settings(), [&](Db& own) { OpenDepartmentSettings(own, dept); });
        EXPECT_EQ(*opened[0], QString());
        EXPECT_EQ(*opened[1], QString());
        EXPECT_EQ(db().scalar("select count(*) from base where bmdm=:d", {{":d", dept}}).toInt(), 7);
    }
}

RAVIK_DB_TEST_SUITE(GuardRaceTest);

} // namespace
