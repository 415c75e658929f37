#pragma once
// The read-only grids of the collection windows: columns by field name, the row's rid kept
// with the row, picked rows painted lime.
#include "collection/collection_store.h"
#include "core/db/db.h"

#include <QList>
#include <QString>
#include <functional>

class QTableWidget;

namespace ravik {

struct CollectionGridColumn {
    QString field;
    QString title;
    int width = 0;
    bool money = false; // shown through "0.00"
};

// Runs the statement (it must select rid with the fields) and shows one row per result row.
// A row whose `markField` holds 1 is painted lime. Answers the number of rows.
int fillCollectionGrid(QTableWidget* grid, Db& db, const QString& sql, const Binds& binds,
                       const QList<CollectionGridColumn>& columns, const QString& markField = {});
// Sets up the headers and widths without rows.
void setGridColumns(QTableWidget* grid, const QList<CollectionGridColumn>& columns);
// The rid of a row; 0 when there is no such row.
qint64 gridRid(const QTableWidget* grid, int row);
// Paints a row lime or plain.
void paintPicked(QTableWidget* grid, int row, bool picked);
// Toggles the pick of the collection item on a grid row of the period's items and paints the
// row; `picked` then shows the new totals. A refusal is shown to the dialog.
void toggleItemRow(Db& db, const CollectionPeriod& period, QTableWidget* grid, int row, QWidget* dialog,
                   const std::function<void()>& picked);

} // namespace ravik

namespace ravik {

// A footer row under a grid: one row of cells that follows the grid's column widths.
QTableWidget* makeFooterRow(QTableWidget* grid, QWidget* parent);
// Counts (plain) and sums of the named grid columns into the footer.
struct FooterCell {
    int column;
    enum Kind { Count, Sum00, Sum0 } kind;
};
void updateFooterRow(QTableWidget* footer, const QTableWidget* grid, const QList<FooterCell>& cells);

} // namespace ravik
