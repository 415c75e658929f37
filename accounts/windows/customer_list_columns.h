#pragma once
// The bill-row grid columns of the customer lists.
#include "core/ui/bill_row_grid.h"

namespace ravik {

// The grid columns of the customer maintenance window and the browser (surcharge titles from
// the additional-fee names).
QList<BillRowColumn> maintenanceColumns();
QList<BillRowColumn> browserColumns();

} // namespace ravik
