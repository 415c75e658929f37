#pragma once
// The collection windows' lists on the bill-row grid: each field's text as the database gives it,
// money as "0.00", no row header, a plain footer. Every row keeps its rid; the lists that show
// picks paint a picked row lime (BillRowModel::setRowColour(limeWhenMarked)).
#include "collection/collection_store.h"
#include "core/ui/bill_row_grid.h"

#include <functional>

namespace ravik {

// A column of a collection list, `width` pixels wide; a money column shows "0.00".
BillRowColumn collectionColumn(const char* field, const char* caption, int width, bool money = false);
// A collection list named `name`; its rows come through model()->run().
BillRowGrid* collectionGrid(QList<BillRowColumn> columns, const char* name, QWidget* parent);
// The row the clerk is on; -1 until one is chosen (a collection list has no current row of its
// own, so nothing is done to a row nobody chose).
int chosenRow(const BillRowGrid* grid);
// The rid of a row; 0 when there is no such row.
qint64 gridRid(const BillRowGrid* grid, int row);
// Toggles the pick of the collection item on a grid row of the period's items and repaints the
// row; `picked` then shows the new totals. A refusal is shown to the dialog.
void toggleItemRow(Db& db, const CollectionPeriod& period, BillRowGrid* grid, int row, QWidget* dialog,
                   const std::function<void()>& picked);

} // namespace ravik
