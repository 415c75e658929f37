#pragma once
// Meter-reading statistics: per reading route (cbpb) and per water-use type (cbpb1).
#include "reports/report_frame.h"

namespace ravik {

// Rebuilds cbpb: one row per route of SFYUAN (of the office, or every route for an empty office)
// with its meters counted, read and not read and the volume read, then 合计. A route counts the
// meters of its own office only. The current period reads sf, a past one dak<m> of that month.
void MeterReadingRouteCompute(Db& db, const QString& office, const QString& period, const QDate& today);

// Rebuilds cbpb1: one row per water-use type with a volume in the month, then 合计.
void MeterReadingTypeCompute(Db& db, const QString& office, const QString& period, const QDate& today);

} // namespace ravik
