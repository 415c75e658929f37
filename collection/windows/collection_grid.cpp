/*
 * Builds the grids shared by the collection windows and links a grid row to its database record.
 * Row actions go through the rid, with 0 standing for no row, so callers test one value and need
 * no separate range check.
 */
#include "collection/windows/collection_grid.h"

#include "collection/collection_split.h"
#include "core/ui/prompter.h"

#include <QHeaderView>
#include <QTableView>

namespace ravik {

BillRowColumn collectionColumn(const char* field, const char* caption, int width, bool money)
{
    BillRowColumn c{QString::fromUtf8(field), QString::fromUtf8(caption)};
    c.pattern = money ? BillRowColumn::Pattern::Cents : BillRowColumn::Pattern::Plain;
    c.width = width;
    c.verbatim = true;
    return c;
}

BillRowGrid* collectionGrid(QList<BillRowColumn> columns, const char* name, QWidget* parent)
{
    auto* grid = new BillRowGrid(std::move(columns), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setRowHeaderShown(false);
    grid->setPlainFooter();
    grid->view()->verticalHeader()->resetDefaultSectionSize();
    grid->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return grid;
}

int chosenRow(const BillRowGrid* grid)
{
    // Without a current cell the index is invalid and its row is -1, which gridRid() answers with
    // 0.
    return grid->view()->currentIndex().row();
}

qint64 gridRid(const BillRowGrid* grid, int row)
{
    if (row < 0 || row >= grid->model()->rowCount())
        return 0;
    return grid->model()->values(row).value(QStringLiteral("rid")).toLongLong();
}

void toggleItemRow(Db& db, const CollectionPeriod& period, BillRowGrid* grid, int row, QWidget* dialog,
                   const std::function<void()>& picked)
{
    const qint64 rid = gridRid(grid, row);
    if (!rid)
        return;
    try {
        // The database is changed first. If that throws, neither the row nor the totals are
        // touched, and the grid still agrees with what is stored.
        grid->model()->setValue(row, QStringLiteral("sele"), toggleItemPick(db, period, rid));
        picked();
    } catch (const UserError& e) {
        warn(e.message(), dialog);
    }
}

} // namespace ravik
