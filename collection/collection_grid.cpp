/*
 * Fills the read-only tables of the collection windows from SQL results and keeps a one-row footer
 * table aligned beneath them. A filled row carries its rid in the user data of its first cell, and
 * toggling a row reads it back from there to reach the database. Footer sums come from the text
 * shown in the cells, not from a query. Resizing and scrolling reach the footer through signals,
 * but its figures change only when updateFooterRow is called, so a refill needs that call after
 * it.
 */
#include "collection/collection_grid.h"

#include "collection/collection_split.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>

namespace ravik {

void setGridColumns(QTableWidget* grid, const QList<CollectionGridColumn>& columns)
{
    grid->clearContents();
    grid->setRowCount(0);
    grid->setColumnCount(columns.size());
    QStringList titles;
    for (const CollectionGridColumn& c : columns)
        titles << c.title;
    grid->setHorizontalHeaderLabels(titles);
    // A width of 0 leaves the column at the width it already has.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            grid->setColumnWidth(i, columns[i].width);
    grid->verticalHeader()->hide(); // keeps the footer row's columns under the grid's
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
}

void paintPicked(QTableWidget* grid, int row, bool picked)
{
    // A default QBrush paints nothing, so unpicking gives back the normal background.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (QTableWidgetItem* it = grid->item(row, c))
            it->setBackground(picked ? QBrush(QColor(0, 255, 0)) : QBrush());
}

int fillCollectionGrid(QTableWidget* grid, Db& db, const QString& sql, const Binds& binds,
                       const QList<CollectionGridColumn>& columns, const QString& markField)
{
    // The query runs before the grid is cleared, so if it throws, the old rows are still on
    // screen.
    QSqlQuery q = db.query(sql, binds);
    setGridColumns(grid, columns);
    const QSqlRecord rec = q.record();
    QList<int> index;
    // A field the statement does not select gets index -1, and its column is filled as if the
    // value were Null.
    for (const CollectionGridColumn& c : columns)
        index << rec.indexOf(c.field);
    const int ridIndex = rec.indexOf(QStringLiteral("rid"));
    const int markIndex = markField.isEmpty() ? -1 : rec.indexOf(markField);
    int row = 0;
    while (q.next()) {
        grid->insertRow(row);
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = index[c] >= 0 ? q.value(index[c]) : QVariant();
            const QString text = columns[c].money && !v.isNull() ? format00(v.toDouble()) : displayText(v);
            auto* item = new QTableWidgetItem(text);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 0 && ridIndex >= 0)
                item->setData(Qt::UserRole, q.value(ridIndex));
            grid->setItem(row, c, item);
        }
        // Compared as trimmed text, so a number 1 and a padded "1 " both count as marked.
        if (markIndex >= 0)
            paintPicked(grid, row, q.value(markIndex).toString().trimmed() == QLatin1String("1"));
        ++row;
    }
    return row;
}

void toggleItemRow(Db& db, const CollectionPeriod& period, QTableWidget* grid, int row, QWidget* dialog,
                   const std::function<void()>& picked)
{
    const qint64 rid = gridRid(grid, row);
    if (!rid)
        return;
    try {
        // The colour follows the state toggleItemPick answers, not the colour before. If it throws
        // UserError, the row keeps its paint and `picked` is not called.
        paintPicked(grid, row, toggleItemPick(db, period, rid) == QLatin1String("1"));
        picked();
    } catch (const UserError& e) {
        warn(e.message(), dialog);
    }
}

qint64 gridRid(const QTableWidget* grid, int row)
{
    if (row < 0 || row >= grid->rowCount() || !grid->item(row, 0))
        return 0;
    return grid->item(row, 0)->data(Qt::UserRole).toLongLong();
}

} // namespace ravik

namespace ravik {

QTableWidget* makeFooterRow(QTableWidget* grid, QWidget* parent)
{
    auto* footer = new QTableWidget(1, grid->columnCount(), parent);
    footer->horizontalHeader()->hide();
    footer->verticalHeader()->setFixedWidth(grid->verticalHeader()->width());
    footer->verticalHeader()->hide();
    footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer->setFocusPolicy(Qt::NoFocus);
    footer->setFixedHeight(footer->rowHeight(0) + 4);
    // The footer is the context object, so the connection ends with it. The grid can have more
    // columns than the footer until the next updateFooterRow, hence the bound.
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, footer,
                     [footer](int i, int, int size) {
                         if (i < footer->columnCount())
                             footer->setColumnWidth(i, size);
                     });
    QObject::connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(), &QScrollBar::setValue);
    return footer;
}

void updateFooterRow(QTableWidget* footer, const QTableWidget* grid, const QList<FooterCell>& cells)
{
    // The grid may have been given other columns since the footer was made.
    footer->setColumnCount(grid->columnCount());
    for (int c = 0; c < grid->columnCount(); ++c)
        footer->setColumnWidth(c, grid->columnWidth(c));
    footer->clearContents();
    for (const FooterCell& cell : cells) {
        QString text;
        if (cell.kind == FooterCell::Count) {
            text = QString::number(grid->rowCount());
        } else {
            double sum = 0;
            for (int r = 0; r < grid->rowCount(); ++r)
                if (const QTableWidgetItem* it = grid->item(r, cell.column))
                    sum += it->text().toDouble();
            // Sums add the rounded cell texts: two amounts of 1.004 show as 1.00 each and total
            // 2.00, not 2.01. Text that is not a number adds 0.
            text = cell.kind == FooterCell::Sum00 ? format00(sum) : format0(sum);
        }
        footer->setItem(0, cell.column, new QTableWidgetItem(text));
    }
}

} // namespace ravik
