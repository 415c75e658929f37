#include "tests/support/grid_cells.h"

#include <QTableView>

namespace ravik::test {

QString cellText(const BillRowGrid* grid, int row, int column)
{
    return grid->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QColor cellBackground(const BillRowGrid* grid, int row, int column)
{
    return grid->model()->index(row, column).data(Qt::BackgroundRole).value<QColor>();
}

QStringList columnTexts(const BillRowGrid* grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << cellText(grid, r, column);
    return out;
}

QPoint cellCentre(const BillRowGrid* grid, int row, int column)
{
    return grid->view()->visualRect(grid->model()->index(row, column)).center();
}

} // namespace ravik::test
