/*
 * Carries a login from the configuration file to a filled AppContext. loadIni supplies the
 * settings, connect opens the database with them and reads the departments, operatorNames lists
 * the operators of one department, and confirm checks the password. The calls build on each other
 * through ini_ and db_: until connect has succeeded, operatorNames returns an empty list and
 * confirm can only answer Stay. The count of wrong passwords lives in the object, so it spans
 * repeated confirm calls.
 */
#include "core/login/login_service.h"

#include "core/config/ini_file.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/main_window/startup_state.h"
#include "core/platform/clock.h"
#include "core/security/operator_password.h"

#include <QSqlQuery>

namespace ravik {

namespace {
const QString kOperatorKind = QStringLiteral("操作员");
}

LoginService::LoginService(const QString& programFolder)
    : folder_(programFolder)
{
}

LoginService::~LoginService() = default;

// A failure is both rethrown and remembered, because confirm repeats the message when no
// configuration was ever loaded.
void LoginService::loadIni()
{
    try {
        ini_ = LoadIniValues(folder_);
        iniLoaded_ = true;
        iniError_.clear();
    } catch (const UserError& e) {
        iniError_ = e.message();
        throw;
    }
}

// Works on a local connection that moves into db_ as the last step, so an exception on the way
// leaves db_ as it was.
void LoginService::connect()
{
    const ConnectionSettings settings = ConnectionSettings::fromIni(ini_, folder_);
    auto db = std::make_unique<Db>(settings);
    if (!db->scalar(db->dialect().tableExistsQuery(), {{QStringLiteral(":name"), QStringLiteral("base")}}).isValid())
        throw EmptyDatabaseError(
            QStringLiteral("已连接到数据库服务器，但数据库%1中没有数据表！\n按确定进入数据库注册界面，按“创建数据库”建立数据表！")
                .arg(settings.backend == Backend::Postgres ? settings.database : QStringLiteral("GSData.db")));

    QSqlQuery company = db->query(QStringLiteral("select mt from base where sm=:a order by rid"),
                                  {{QStringLiteral(":a"), QStringLiteral("单位名称")}});
    // Without a 单位名称 row the title keeps its former value.
    if (company.next())
        title_ = company.value(0).toString() + QStringLiteral("MIS系统");

    // The two lists run in parallel: confirm finds a name's position and takes the code at the
    // same position, so both must always grow together.
    departmentNames_.clear();
    departmentCodes_.clear();
    QSqlQuery depts = db->query(QStringLiteral("select BMDM, BMMC from BMJL order by BMDM, rid"));
    while (depts.next()) {
        departmentCodes_ << depts.value(0).toString().trimmed();
        departmentNames_ << depts.value(1).toString();
    }
    db_ = std::move(db);
}

// The highest st comes first, and confirm raises st at each successful login, so frequent
// operators move to the top.
QStringList LoginService::operatorNames(const QString& department)
{
    QStringList names;
    if (!db_)
        return names;
    QSqlQuery q = db_->query(QStringLiteral("select mt from base where sm=:a and bh=:b order by st desc nulls last, rid"),
                             {{QStringLiteral(":a"), kOperatorKind}, {QStringLiteral(":b"), department}});
    while (q.next())
        if (!q.value(0).isNull())
            names << q.value(0).toString();
    return names;
}

std::optional<QDateTime> LoginService::serverClockToOffer()
{
    if (!db_ || ini_.DbType != QStringLiteral("SQL SERVER"))
        return std::nullopt;
    QDateTime server = db_->dialect().serverNow(*db_);
    // Only the day is compared: clocks hours apart on the same day give nothing, while two minutes
    // across midnight give an offer.
    if (!server.isValid() || server.date() == Clock::instance().today())
        return std::nullopt;
    // Rebuilt from whole seconds to drop the milliseconds.
    server.setTime(QTime(server.time().hour(), server.time().minute(), server.time().second()));
    return server;
}

// Stay leaves the dialog open for another try, Cancel ends the login, and Accept is returned only
// after ctx has been filled.
LoginService::Outcome LoginService::confirm(const QString& operatorText, const QString& departmentText,
                                            const QString& password, AppContext& ctx)
{
    // Without ryxo.ini there is nothing to rewrite: writing the defaults would invent a
    // configuration, so the confirmation fails with the file error instead.
    if (!iniLoaded_)
        throw UserError(iniError_);
    // The chosen operator and department are kept even when the attempt fails.
    IniValues chosen = ini_;
    chosen.IniOperator = operatorText;
    chosen.IniDepartment = departmentText;
    SaveIniValues(chosen, folder_);

    if (operatorText.isEmpty())
        return {Outcome::Stay, {QStringLiteral("请选择用户名称！")}};
    if (!db_)
        return {Outcome::Stay, {}};

    QSqlQuery q = db_->query(
        QStringLiteral("select rid, mt, cs, dk, password from base where sm=:a and bh=:b order by st desc nulls last, rid"),
        {{QStringLiteral(":a"), kOperatorKind}, {QStringLiteral(":b"), departmentText}});
    bool found = false;
    qint64 rid = 0;
    QString name, code, rights, stored;
    while (q.next()) {
        // Compared here rather than in SQL, so the match is exact whatever the database's
        // collation. Among rows of the same name the first wins, in the order operatorNames uses.
        if (!q.value(1).isNull() && q.value(1).toString() == operatorText) {
            found = true;
            rid = q.value(0).toLongLong();
            name = q.value(1).toString();
            code = q.value(2).toString();
            rights = q.value(3).toString();
            stored = q.value(4).toString();
            break;
        }
    }
    // Ends the read before the updates below use the same connection.
    q.finish();
    if (!found)
        return {Outcome::Stay, {QStringLiteral("该部门没有此操作员！")}};

    const PasswordCheck check = VerifyOperatorPassword(password, stored, operatorText);
    if (!check.ok) {
        // Only a wrong password counts, not an unknown operator. The first two give Stay and the
        // third gives Cancel.
        ++wrongPasswords_;
        return {wrongPasswords_ >= 3 ? Outcome::Cancel : Outcome::Stay, {QStringLiteral("密码错误！")}};
    }
    // The entered password is at hand only now that it has been verified, so this is the moment to
    // renew its stored form. The row is addressed by rid, so a namesake keeps its own password.
    if (check.needsRehash)
        db_->exec(QStringLiteral("update base set password=:p where rid=:r"),
                  {{QStringLiteral(":p"), HashOperatorPassword(password)}, {QStringLiteral(":r"), rid}});

    Outcome outcome{Outcome::Accept, {}};
    // The initial password only adds a message; the login still succeeds.
    if (password == initialOperatorPassword())
        outcome.messages << QStringLiteral("你的密码是原始密码，请入系统后更改密码！");

    ctx.RightsString = rights;
    ctx.OperatorName = name;
    ctx.OperatorCode = code;
    // Matched by name among operator rows only, so a settings row that happens to hold the same
    // text is never touched.
    db_->exec(QStringLiteral("update base set st=st+1,lasttime=:b where mt=:a and sm=:c"),
              {{QStringLiteral(":a"), name},
               {QStringLiteral(":b"), operatorStampText(Clock::instance().now())},
               {QStringLiteral(":c"), kOperatorKind}});
    ctx.ServiceCentreFlag = false;
    // A department that is not in the list gives -1, and ctx then keeps its previous department
    // and Ini.
    const int dept = departmentNames_.indexOf(departmentText);
    if (dept >= 0) {
        ctx.DepartmentCode = departmentCodes_.at(dept);
        ctx.DepartmentName = departmentText;
        ctx.Ini = chosen;
    }
    return outcome;
}

} // namespace ravik
