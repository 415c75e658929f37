#pragma once
// A read-only grid of bill rows: the columns a window names, each row remembering its record
// (keyed by lower-case column name, rid included) so the window can save "the current row".
#include <QColor>
#include <QList>
#include <QString>
#include <QTableWidget>
#include <QVariantMap>

namespace ravik {

struct BillGridColumn {
    QString title;
    QString column; // lower case
    QColor background = {};
};

class BillGrid : public QTableWidget {
    Q_OBJECT
public:
    BillGrid(QList<BillGridColumn> columns, QWidget* parent = nullptr);

    void setRecords(const QList<QVariantMap>& records); // the first row becomes current
    const QList<QVariantMap>& records() const { return records_; }
    int count() const { return int(records_.size()); }
    // The current record, or nullptr on an empty list.
    const QVariantMap* current() const;
    qint64 currentRid() const;
    // Replaces one row's record and its cells (after the row was saved).
    void updateRecord(int row, const QVariantMap& record);
    // Rows drawn on this background while the predicate holds (marked rows).
    void setHighlight(std::function<bool(const QVariantMap&)> marked, QColor colour);
    // The one column whose cells can be edited in place (-1: none).
    void setEditableColumn(int column) { editableColumn_ = column; }

private:
    void showRow(int row);

    QList<BillGridColumn> columns_;
    QList<QVariantMap> records_;
    std::function<bool(const QVariantMap&)> marked_;
    QColor markColour_;
    int editableColumn_ = -1;
};

} // namespace ravik
