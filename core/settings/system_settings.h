#pragma once
// The settings rows of a department in base (late-fee switches, shutdown time, minimum late fee,
// late-fee rate) edited by the system settings window.
#include "core/config/ini_values.h"

#include <QString>
#include <array>
#include <optional>

namespace ravik {

class Db;

namespace settings_text {
inline const QString kSaved = QStringLiteral("保存成功！");
} // namespace settings_text

// Row kinds of the four late-fee switches, in box order (水费, 排污费, 卫生费, 治安费).
const std::array<QString, 4>& lateFeeSwitchKinds();

// What the window shows after opening a department's rows.
struct DepartmentSettingsView {
    std::array<bool, 4> switches{};     // ticked boxes
    std::optional<QString> shutdownTime; // MT of the existing row; nullopt leaves the box's own text
    std::optional<QString> minLateFee;
    std::optional<QString> lateFeeRate;
};

// Reads the department's rows, appending the missing ones with their defaults (switches "是",
// 关机时间 "23:00", 最少滞纳金 "0", 滞纳金率 "0") in one transaction.
DepartmentSettingsView OpenDepartmentSettings(Db& db, const QString& departmentCode);

struct DepartmentSettingsEntry {
    QString shutdownTime;
    QString minLateFee;
    QString lateFeeRate;
    std::array<bool, 4> switches{};
};

// Saves in the window's order: the three value rows, then ryxo.ini from the values given, then the
// four switch rows. Only existing rows are written. When ryxo.ini cannot be written the value
// rows stay saved, the switches are not, and the UserError is passed on.
// UserError naming the value when the shutdown time, the rate (a percentage 0-100) or the minimum
// late fee cannot be used; SaveSystemSettings checks first and writes nothing then.
void CheckSystemSettings(const DepartmentSettingsEntry& entry);
void SaveSystemSettings(Db& db, const QString& departmentCode, const DepartmentSettingsEntry& entry,
                        const IniValues& ini);

} // namespace ravik
