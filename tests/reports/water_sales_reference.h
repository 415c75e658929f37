#pragma once
// The water sales report computed one grouped statement per figure and month, as its steps read;
// it rebuilds kspb like WaterSalesReportCompute.
#include "core/db/db.h"

namespace ravik::test {

void WaterSalesOneQueryPerFigure(Db& db, const QString& office, const QString& period, const QDate& today);

} // namespace ravik::test
