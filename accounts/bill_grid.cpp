#include "accounts/bill_grid.h"

#include "core/ui/query_table.h"

#include <QHeaderView>

namespace ravik {

BillGrid::BillGrid(QList<BillGridColumn> columns, QWidget* parent)
    : QTableWidget(parent)
    , columns_(std::move(columns))
{
    setObjectName(QStringLiteral("DBGrid1"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(22);
    setColumnCount(int(columns_.size()));
    QStringList titles;
    for (const BillGridColumn& c : columns_)
        titles << c.title;
    setHorizontalHeaderLabels(titles);
}

void BillGrid::setRecords(const QList<QVariantMap>& records)
{
    records_ = records;
    clearContents();
    setRowCount(int(records_.size()));
    for (int r = 0; r < rowCount(); ++r)
        showRow(r);
    if (rowCount() > 0)
        setCurrentCell(0, 0);
}

const QVariantMap* BillGrid::current() const
{
    const int r = currentRow();
    return r >= 0 && r < records_.size() ? &records_[r] : nullptr;
}

qint64 BillGrid::currentRid() const
{
    const QVariantMap* r = current();
    return r ? r->value(QStringLiteral("rid")).toLongLong() : 0;
}

void BillGrid::updateRecord(int row, const QVariantMap& record)
{
    if (row < 0 || row >= records_.size())
        return;
    records_[row] = record;
    showRow(row);
}

void BillGrid::setHighlight(std::function<bool(const QVariantMap&)> marked, QColor colour)
{
    marked_ = std::move(marked);
    markColour_ = colour;
}

void BillGrid::showRow(int row)
{
    const QVariantMap& rec = records_[row];
    const bool marked = marked_ && marked_(rec);
    for (int c = 0; c < columns_.size(); ++c) {
        auto* item = new QTableWidgetItem(displayText(rec.value(columns_[c].column)));
        if (marked)
            item->setBackground(markColour_);
        else if (columns_[c].background.isValid())
            item->setBackground(columns_[c].background);
        if (c != editableColumn_)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        setItem(row, c, item);
    }
}

} // namespace ravik
