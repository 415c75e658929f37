#pragma once
// Departments (BMJL): the inputs of the department dialogs as data, and the writes that keep
// operators with their department. Operators name their department by its name (base.BH), so
// a rename moves them and a delete removes them, in the same transaction as the department row.
#include "core/ui/code_list_page.h"
#include "core/ui/record_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace ravik {

class Db;

// The 20 list columns in order; the 5th to 7th are retitled from FeeNames when the window opens.
const QList<ListColumn>& departmentColumns();
// Group titles and inputs of TBMJLadd and TBMJLEDIT ("部门类别：" in the edit dialog only).
const QStringList& departmentGroups();
const QList<InputSpec>& departmentInputs();

// The "现金转入银行：" items: for each distinct ZRYH of the banks, the name of the bank with that
// code (a value that names no bank gives no item).
QStringList CashBankNames(Db& db);
// The name of the first bank with that code; empty when there is none.
QString BankNameOfCode(Db& db, const QString& code);
// The code of the first bank with exactly that name; nullopt when no bank has it.
std::optional<QString> BankCodeOfName(Db& db, const QString& name);

// values: BMJL columns as the dialog gives them (without BMXJZYYH). bankName: the text of
// "现金转入银行："; the code of the bank with that name goes to BMXJZYYH, and nothing when no
// bank has it. Every value is checked before the first write. Answers the new rid.
qint64 AddDepartment(Db& db, QVariantMap values, const QString& bankName);
// Renames the operators of oldName (base rows of kind "操作员") to the new BMMC and writes the
// row, all or nothing.
void SaveDepartment(Db& db, qint64 rid, const QVariant& oldName, QVariantMap values, const QString& bankName);
// Removes the operators of the department (kind "操作员", BH = name) and its row, all or nothing.
// Other base rows, bill rows and reading areas stay.
void DeleteDepartment(Db& db, qint64 rid, const QVariant& name);

} // namespace ravik
