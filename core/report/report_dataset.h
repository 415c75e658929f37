#pragma once
// Rows handed to a report under a dataset name ("frxDBDataset1"); a master-data band bound
// to that name prints once per row. Field names are matched without regard to letter case,
// since the back ends report column names in different cases.
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QSqlQuery;

namespace ravik::report {

class ReportDataset {
public:
    ReportDataset() = default;
    explicit ReportDataset(QStringList columns) : columns_(std::move(columns)) {}
    // Reads every remaining row of an executed query.
    static ReportDataset fromQuery(QSqlQuery& query);
    // Rows given as maps; the columns are those of the first row.
    static ReportDataset fromMaps(const QList<QVariantMap>& rows);

    void addRow(const QVariantList& values) { rows_.append(values); }
    const QStringList& columns() const { return columns_; }
    int rowCount() const { return int(rows_.size()); }
    int column(const QString& field) const; // -1 when there is none
    // Invalid when the row or the field does not exist.
    QVariant value(int row, const QString& field) const;
    QVariantMap rowMap(int row) const;

private:
    QStringList columns_;
    QList<QVariantList> rows_;
};

} // namespace ravik::report
