#pragma once
// Operators, their rights and passwords: the rows of base with SM "操作员" and the administrator's
// row "系统管理员". Passwords are stored as hashes; a value still in the old scrambled form is
// accepted once and replaced by a hash.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace ravik {

class Db;

inline constexpr int kRightCount = 15;
using RightBoxes = std::array<bool, kRightCount>;

namespace operator_text {
inline const QString kEnterPassword = QStringLiteral("请输入密码！");
inline const QString kWrongPassword = QStringLiteral("密码错误！");
inline const QString kPasswordsDiffer = QStringLiteral("两次输入的密码不一致，请重新输入！");
inline const QString kAdminPasswordSet = QStringLiteral("系统管理员密码设置成功！");
inline const QString kDuplicateCode = QStringLiteral("已经有该操作员代码，请更改操作员代码后确认！");
inline const QString kSaved = QStringLiteral("保存成功！");
inline const QString kRightsSaved = QStringLiteral("保存成功!");
inline const QString kWrongOldPassword = QStringLiteral("输入旧密码错误，不能更改");
inline const QString kPasswordChanged = QStringLiteral("密码更改成功！");
inline const QString kConfirmReset = QStringLiteral("确认要重置密码吗或取消！");
inline const QString kResetDone = QStringLiteral("重置成功，密码为");
inline const QString kResetMenu = QStringLiteral("重置密码为");
QString confirmDelete(const QString& name); // "确实要删除操作员：" + name + "，选择确认立即删除或取消退出！"
} // namespace operator_text

struct OperatorRow {
    qint64 rid = 0;
    QString department; // BH
    QString name;       // MT
    QString code;       // CS
    QVariant lastLogin;  // LASTTIME (text)
    QVariant lastLogoff; // lasttime1 (text)
    QVariant loginCount; // ST (number)
};

// Operators ordered by department and login count, as the maintenance grid shows them.
QList<OperatorRow> ListOperators(Db& db);
// Operator names in table order, for the rights window's list.
QStringList OperatorNames(Db& db);
// BMMC of every department in table order.
QStringList DepartmentNames(Db& db);

// --- administrator ---------------------------------------------------------------------------
// False on a new database, whose administrator row carries no password yet.
bool AdministratorPasswordIsSet(Db& db);
// True when the typed text is the administrator password. A stored value in the old scrambled
// form is replaced by a hash on success.
bool CheckAdministratorPassword(Db& db, const QString& typed);
// First setting of the administrator password on a database without one: the text typed twice.
// Throws UserError (kEnterPassword, kPasswordsDiffer, or kWrongPassword when one is set already).
void SetFirstAdministratorPassword(Db& db, const QString& typed, const QString& again);
// Throws UserError(kWrongOldPassword) when the old password does not match.
void ChangeAdministratorPassword(Db& db, const QString& oldTyped, const QString& newTyped);

// --- operators -------------------------------------------------------------------------------
struct NewOperator {
    QString name;
    QString code;
    QString password;
    QString department; // department name, BMJL.BMMC
};
// Appends the operator with all 31 rights; throws UserError(kDuplicateCode) when an operator
// with the code exists.
void AddOperator(Db& db, const NewOperator& op);
void DeleteOperator(Db& db, qint64 rid);
// Sets the row's password to the initial password.
void ResetOperatorPassword(Db& db, qint64 rid);
// Saves the three columns the grid lets the administrator change.
void UpdateOperatorLoginColumns(Db& db, const OperatorRow& row);

// DK of the first operator with that name; nullopt when there is none.
std::optional<QString> OperatorRights(Db& db, const QString& name);
// Ticks or clears boxes from a rights string: "1" ticks, "0" clears, other characters and
// positions beyond the text leave a box as it is.
void ApplyRights(const QString& rights, RightBoxes& boxes);
// The 15 characters of the boxes, "1" ticked, "0" clear.
QString ComposeRights(const RightBoxes& boxes);

// The row "启用ID卡": true for "是", false for "否", nullopt when missing or any other value.
std::optional<bool> IdCardSwitch(Db& db);
// Stores the rights of the first operator with that name (nothing when no name is given or no
// such operator exists) and writes the ID-card switch row (appended when missing), in one
// transaction. True when the switch row existed already.
bool SaveOperatorRights(Db& db, const std::optional<QString>& name, const QString& rights, bool idCardRequired);

// The logged-in operator changes his own password. Throws UserError(kWrongOldPassword).
void ChangeOwnPassword(Db& db, const QString& operatorName, const QString& oldTyped, const QString& newTyped);

} // namespace ravik
