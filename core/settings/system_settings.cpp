#include "core/settings/system_settings.h"

#include "core/config/ini_file.h"
#include "core/db/db.h"
#include "core/text/money.h"
#include "core/util/user_error.h"

#include <QTime>

namespace ravik {

namespace {

const QString kShutdown = QStringLiteral("关机时间");
const QString kMinLateFee = QStringLiteral("最少滞纳金");
const QString kRate = QStringLiteral("滞纳金率");
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// rid and MT of the department's first row of the kind.
std::optional<std::pair<qint64, QVariant>> departmentRow(Db& db, const QString& dept, const QString& kind)
{
    QSqlQuery q = db.query(QStringLiteral("select rid, mt from base where bmdm=:a and sm=:s order by rid limit 1"),
                           {{":a", dept}, {":s", kind}});
    if (!q.next())
        return std::nullopt;
    return std::make_pair(q.value(0).toLongLong(), q.value(1));
}

void appendRow(Db& db, const QString& dept, const QString& kind, const QString& mt)
{
    db.exec(QStringLiteral("insert into base (sm, mt, bmdm) values (:s, :m, :a)"), {{":s", kind}, {":m", mt}, {":a", dept}});
}

void setMt(Db& db, qint64 rid, const QString& mt)
{
    db.exec(QStringLiteral("update base set mt=:m where rid=:r"), {{":m", mt}, {":r", rid}});
}

std::optional<QString> valueRow(Db& db, const QString& dept, const QString& kind, const QString& appended)
{
    if (const auto row = departmentRow(db, dept, kind))
        return row->second.toString();
    appendRow(db, dept, kind, appended);
    return std::nullopt;
}

} // namespace

const std::array<QString, 4>& lateFeeSwitchKinds()
{
    static const std::array<QString, 4> kinds{QStringLiteral("水费滞纳金"), QStringLiteral("排污费滞纳金"),
                                              QStringLiteral("卫生费滞纳金"), QStringLiteral("治安费滞纳金")};
    return kinds;
}

DepartmentSettingsView OpenDepartmentSettings(Db& db, const QString& departmentCode)
{
    DepartmentSettingsView view;
    Transaction t(db);
    db.lockTable(QStringLiteral("base")); // two workstations opening at once append each missing row once
    for (int i = 0; i < 4; ++i) {
        if (const auto row = departmentRow(db, departmentCode, lateFeeSwitchKinds()[i])) {
            view.switches[i] = row->second.toString() == kYes; // any other value leaves the box clear
        } else {
            appendRow(db, departmentCode, lateFeeSwitchKinds()[i], kYes);
            view.switches[i] = true;
        }
    }
    view.shutdownTime = valueRow(db, departmentCode, kShutdown, QStringLiteral("23:00"));
    view.minLateFee = valueRow(db, departmentCode, kMinLateFee, QStringLiteral("0"));
    view.lateFeeRate = valueRow(db, departmentCode, kRate, QStringLiteral("0"));
    t.commit();
    return view;
}

void CheckSystemSettings(const DepartmentSettingsEntry& entry)
{
    // Checked here, where the clerk can correct them: a bad value saved would stop the month-end
    // and the late-fee settlement weeks later.
    if (!QTime::fromString(entry.shutdownTime.trimmed(), QStringLiteral("HH:mm")).isValid())
        throw UserError(QStringLiteral("关机时间“%1”不是有效的时间，请输入00:00到23:59之间的时间！").arg(entry.shutdownTime));
    const auto rate = Money::parse(entry.lateFeeRate, Rounding::HalfAwayFromZero);
    if (!rate || *rate < Money() || *rate > Money::fromCents(10000))
        throw UserError(QStringLiteral("滞纳金率“%1”不是0到100之间的数字，请重新输入！").arg(entry.lateFeeRate));
    const auto fee = Money::parse(entry.minLateFee, Rounding::HalfAwayFromZero);
    if (!fee || *fee < Money())
        throw UserError(QStringLiteral("最少滞纳金“%1”不是有效的金额，请重新输入！").arg(entry.minLateFee));
}

void SaveSystemSettings(Db& db, const QString& departmentCode, const DepartmentSettingsEntry& entry,
                        const IniValues& ini)
{
    CheckSystemSettings(entry);
    {
        Transaction t(db);
        const std::pair<QString, QString> values[] = {
            {kShutdown, entry.shutdownTime}, {kMinLateFee, entry.minLateFee}, {kRate, entry.lateFeeRate}};
        for (const auto& [kind, text] : values) {
            if (const auto row = departmentRow(db, departmentCode, kind))
                setMt(db, row->first, text);
        }
        t.commit();
    }
    SaveIniValues(ini);
    Transaction t(db);
    for (int i = 0; i < 4; ++i) {
        if (const auto row = departmentRow(db, departmentCode, lateFeeSwitchKinds()[i]))
            setMt(db, row->first, entry.switches[i] ? kYes : kNo);
    }
    t.commit();
}

} // namespace ravik
