#pragma once
// The queries of the arrears windows: unpaid water fees of the current month, of a past month and
// by water-use type (the latter rebuilt in the shared table djpb); the route lists of unpaid cash,
// deferred and removed-meter accounts; the unit-collection statistics.
#include "core/db/db.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ravik {

// The office boxes: code "1" stands for all offices and drops the department condition.
struct UnpaidOffice {
    const char* code;
    const char* name;
};
const QList<UnpaidOffice>& UnpaidOffices(); // the eight entries, "1" first
QString OfficeCodeOfName(const QString& name); // empty when the text names no office

// Aggregates come back NULL when no row matches; a NULL leaves its value at "0" on screen.
struct CurrentUnpaidTotals {
    QVariant count, volume, waterFee, amount; // sl, SSSL, JE (SSSL x SFDJ), JE1 (SSJE)
};
CurrentUnpaidTotals CountCurrentUnpaid(Db& db, const QString& department);
QList<QVariantMap> CurrentUnpaidRows(Db& db, const QString& department);

struct HistoryUnpaidTotals {
    QVariant count, volume, waterFee;          // rows of the month with consumption
    QVariant allCount, allVolume, allWaterFee; // every unpaid row of the month
};
// period "yyyymm"; throws UserError for anything else.
HistoryUnpaidTotals CountHistoryUnpaid(Db& db, const QString& department, const QString& period);
QList<QVariantMap> HistoryUnpaidRows(Db& db, const QString& department, const QString& period);

// Empties djpb and refills it with the unpaid amounts of the current month by water-use type for
// accounts at least minMonths overdue, plus the "合计" row; types without unpaid water fee are
// dropped. Answers the rows ordered by price, highest first.
QList<QVariantMap> FillArrearsByType(Db& db, const QString& department, int minMonths);

// The route lists.
enum class RouteList {
    UnpaidCash,          // skfs 2, sfbz 0, ssje > 0, by yhbh
    CashTwoMonths,       // the same with znyf >= 2
    BankDebitTwoMonths,  // skfs 1, sfbz 0, ssje > 0, znyf >= 2, by yhbh
    Deferred,            // skfs 9, any charge state
    RemovedMeter,        // skfs 7, any charge state
};
int CountRouteList(Db& db, RouteList list, int route);
QList<QVariantMap> RouteListRows(Db& db, RouteList list, int route);

// Turns a row's selection mark: "1" becomes "0", anything else (an empty mark counts as "0")
// becomes "1". Answers the new mark.
QString ToggleSelectionMark(Db& db, qint64 rid);

// Unit collection (SKFS 3), VAT invoices (SKFS 4), or both.
enum class UnitCollectionKind { All, Collection, Vat };
struct UnitCollectionTotals {
    QVariant count, volume, amount, consumption; // sl1..sl4
};
UnitCollectionTotals CountUnitCollection(Db& db, const QString& department, UnitCollectionKind kind);
QList<QVariantMap> UnitCollectionRows(Db& db, const QString& department, UnitCollectionKind kind);

} // namespace ravik
