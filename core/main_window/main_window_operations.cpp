/*
 * Keeps two process-wide registration points, one for the late-fee settlement and one for
 * operations stored by name, so that the main window can call code the core does not include.
 * Callers reach both through accessor functions, and a date query tells whether a day's settlement
 * is already recorded.
 */
#include "core/main_window/main_window_operations.h"

#include "core/db/db.h"

#include <QHash>

namespace ravik {

namespace {
LateFeeSettlementFn& settlement()
{
    static LateFeeSettlementFn fn;
    return fn;
}
QHash<QString, std::function<void()>>& operations()
{
    static QHash<QString, std::function<void()>> ops;
    return ops;
}
} // namespace

void setLateFeeSettlement(LateFeeSettlementFn fn) { settlement() = std::move(fn); }
const LateFeeSettlementFn& lateFeeSettlement() { return settlement(); }

void registerMainWindowOperation(const QString& name, std::function<void()> operation)
{
    operations().insert(name, std::move(operation));
}

bool isMainWindowOperationRegistered(const QString& name) { return operations().contains(name); }

// A name registered with an empty function also gives false here, although
// isMainWindowOperationRegistered() reports it as present.
bool runMainWindowOperation(const QString& name)
{
    const auto it = operations().constFind(name);
    if (it == operations().constEnd() || !*it)
        return false;
    (*it)();
    return true;
}

bool lateFeesSettledOn(Db& db, const QDate& day)
{
    // The half-open range counts rows with any time of day: for 2015-12-20 it runs up to, but not
    // including, 2015-12-21.
    const QVariant n = db.scalar(QStringLiteral("select count(*) from znjjl where jsrq >= :a and jsrq < :b"),
                                 {{QStringLiteral(":a"), db.dateValue(day)}, {QStringLiteral(":b"), db.dateValue(day.addDays(1))}});
    return n.toLongLong() > 0;
}

} // namespace ravik
