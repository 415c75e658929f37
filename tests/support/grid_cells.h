#pragma once
// What a bill-row grid shows, read the way a clerk sees it: a cell's text and colour, a
// column's texts, and where a cell sits for a mouse click.
#include "core/ui/bill_row_grid.h"

#include <QColor>
#include <QPoint>
#include <QStringList>

namespace ravik::test {

QString cellText(const BillRowGrid* grid, int row, int column);
// The cell's background; an invalid colour where the cell has none of its own.
QColor cellBackground(const BillRowGrid* grid, int row, int column);
QStringList columnTexts(const BillRowGrid* grid, int column);
// The centre of a cell, in the coordinates of grid->view()->viewport().
QPoint cellCentre(const BillRowGrid* grid, int row, int column);

} // namespace ravik::test
