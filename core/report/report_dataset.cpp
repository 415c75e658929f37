/*
 * Copies report rows from an SQL query or a list of maps into a small table and answers cell
 * lookups on it, giving an invalid value for a missing row or field.
 */
#include "core/report/report_dataset.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik::report {

ReportDataset ReportDataset::fromQuery(QSqlQuery& query)
{
    const QSqlRecord rec = query.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    ReportDataset ds(columns);
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < columns.size(); ++i)
            row << query.value(i);
        ds.addRow(row);
    }
    return ds;
}

ReportDataset ReportDataset::fromMaps(const QList<QVariantMap>& rows)
{
    // QVariantMap keys come sorted, so the columns stand in key order; a field that first appears
    // in a later row is dropped.
    ReportDataset ds(rows.isEmpty() ? QStringList() : rows.first().keys());
    for (const QVariantMap& m : rows) {
        QVariantList row;
        for (const QString& c : ds.columns_)
            row << m.value(c);
        ds.addRow(row);
    }
    return ds;
}

int ReportDataset::column(const QString& field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ReportDataset::value(int row, const QString& field) const
{
    const int c = column(field);
    // addRow takes rows of any length, so the row's own size is checked as well as the column
    // index.
    if (row < 0 || row >= rows_.size() || c < 0 || c >= rows_[row].size())
        return {};
    return rows_[row][c];
}

QVariantMap ReportDataset::rowMap(int row) const
{
    QVariantMap m;
    for (int c = 0; c < columns_.size(); ++c)
        m.insert(columns_[c], row >= 0 && row < rows_.size() && c < rows_[row].size() ? rows_[row][c] : QVariant());
    return m;
}

} // namespace ravik::report
