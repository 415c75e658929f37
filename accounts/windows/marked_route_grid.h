#pragma once
// What the route adjustment and fire-meter windows share of their grids: the columns of a
// route's rows, and a click that flips the current row's mark (marked rows show lime).
#include "core/ui/bill_row_grid.h"

namespace ravik {

class Db;

QList<BillRowColumn> routeRowColumns();

// Flips the current row's mark in the table and on the screen; false on an empty list.
// Throws UserError.
bool toggleCurrentMark(Db& db, BillRowGrid& grid);

} // namespace ravik
