#pragma once
// The read-only grid of bill rows the customer windows share: chosen columns with their display
// patterns, "选定" as a check box, even record numbers painted light blue, and a red footer row
// of counts and sums. The rows are kept whole (every column, keyed by lower-case name, with
// "rid"), so a window's current row hands all its columns to the dialogs it opens.
#include "core/filter/filter_queries.h"

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <QWidget>

class QTableView;
class QTableWidget;

namespace ravik {

struct BillRowColumn {
    enum class Pattern { Plain, Whole, Cents };          // the value's text, "0", "0.00"
    enum class Footer { None, Caption, Count, Sum };
    QString column;
    QString caption;
    Pattern pattern = Pattern::Plain;
    Footer footer = Footer::None;
    Pattern footerPattern = Pattern::Plain;
    bool centred = false;
    QString footerCaption; // Footer::Caption
};

class BillRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BillRowModel(QList<BillRowColumn> columns, QObject* parent = nullptr);

    // Runs the statement and replaces the rows; throws DbError and keeps the old rows then.
    void run(Db& db, const ListQuery& query);
    const ListQuery& query() const { return query_; }
    void setRows(QList<QVariantMap> rows);

    const QVariantMap& values(int row) const { return rows_.at(row); }
    qint64 rid(int row) const;
    int rowOfRid(qint64 rid) const;
    int rowCountTotal() const { return int(rows_.size()); }
    void setValue(int row, const QString& column, const QVariant& value); // after the row was written
    void setCaption(int column, const QString& caption);
    // The background of a row instead of the light blue of even record numbers (an invalid
    // colour leaves the row plain).
    void setRowColour(std::function<QColor(const QVariantMap&)> colour) { rowColour_ = std::move(colour); }
    const QList<BillRowColumn>& columns() const { return columns_; }

    // The footer text of a column.
    QString footerText(int column) const;
    // A value as its column shows it.
    static QString cellText(const BillRowColumn& c, const QVariant& v);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<BillRowColumn> columns_;
    QList<QVariantMap> rows_;
    ListQuery query_;
    std::function<QColor(const QVariantMap&)> rowColour_;
};

// The grid with its footer row.
class BillRowGrid : public QWidget {
    Q_OBJECT
public:
    BillRowGrid(QList<BillRowColumn> columns, QWidget* parent = nullptr);

    BillRowModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QTableWidget* footer() const { return footer_; }

    // The current row (-1 on an empty list) and its values.
    int currentRow() const;
    QVariantMap currentValues() const;
    void setCurrentRow(int row);
    // The highlighted rows, ascending.
    QList<int> highlightedRows() const;
    void refreshFooter();
    // The first n columns stay in view when the grid scrolls sideways.
    void setFrozenColumns(int n);

signals:
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFrozenView();

    BillRowModel* model_;
    QTableView* view_;
    QTableWidget* footer_;
    QTableView* frozen_ = nullptr; // drawn over the left of view_, sharing its model and selection
    int frozenColumns_ = 0;
};

// The grid columns of the customer maintenance window and the browser (surcharge titles from
// the additional-fee names).
QList<BillRowColumn> maintenanceColumns();
QList<BillRowColumn> browserColumns();

} // namespace ravik
