#pragma once
// The water sold and collected report (kspb): per water-use type and per surcharge, the month's and
// the year's sales and collections and the arrears by age, with a subtotal and a total.
#include "core/db/db.h"

namespace ravik {

// Rebuilds kspb for the period; an empty office covers every office.
void WaterSalesReportCompute(Db& db, const QString& office, const QString& period, const QDate& today);

// Writes kspb's grid columns, in the grid's order and headed with their units, to the worksheet
// file (replaced); money and volumes to two decimals. Throws UserError.
void ExportWaterSalesSheet(Db& db, const QString& file);

} // namespace ravik
