#pragma once
// The read-only grid of bill rows the account and charging windows share: chosen columns with
// their display patterns, "选定" as a check box, rows or columns coloured as the window asks, and
// a red footer row of counts and sums when a column asks for one. The collection lists use it
// too, with their own look: no row header, texts as stored, a plain footer.
// The rows are kept whole (every column, keyed by lower-case name, with "rid"), so a window's
// current row hands all its columns to the dialogs it opens.
#include "core/filter/filter_queries.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>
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
    QString footerCaption = {}; // Footer::Caption
    QColor background = {}; // the column's own colour, where no row colour covers it
    int width = 0;          // in pixels, kept through every reload; 0 leaves the grid's default
    bool verbatim = false;  // the text as the database gives it, spaces kept; Whole/Cents shape any value

    // A column of a plain list: its text as the database gives it, no footer.
    static BillRowColumn asStored(const QString& column, const QString& caption)
    {
        BillRowColumn c{column, caption};
        c.verbatim = true;
        return c;
    }
};

class BillRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BillRowModel(QList<BillRowColumn> columns, QObject* parent = nullptr);

    // Runs the statement and replaces the rows; throws DbError and keeps the old rows then.
    void run(Db& db, const ListQuery& query);
    // A list too long to hold: its rows are read a page at a time in rid order as the view
    // reaches them (the first page now), and only the pages last looked at are kept; one that
    // is looked at again is read again by its rids. `select` names the shown columns (rid is
    // added), `from` one table, `where` the rows' condition over `binds`. `db` must outlive the
    // rows. The footer's counts and sums of such a list come from the database, over every row of
    // the list (the footer rows set below do not apply), read just after the first rows show
    // (totalsRead then); setValue changes a row while its page is kept.
    void runByPages(Db& db, const QString& select, const QString& from, const QString& where, const Binds& binds);
    // Likewise in the list's own order (its column, nulls first, then rid).
    void runByPages(Db& db, const PagedListQuery& query);
    // A list in the order of its statement, read by pages: `query` (a "select * from <table> …"
    // or "select <table>.* from …") is run once for the rows' rids and the values the footer
    // sums, so the count and the footer are whole at once; the shown columns of a page of rows
    // are read by their rids as the view reaches them, and a row's every column only when it is
    // asked for (wholeValues). A statement of another shape is read whole, as run() does.
    void runByKeys(Db& db, const ListQuery& query, const QString& table);
    // A row's every column and "rid": read again from its table on a list read by keys, the
    // row as listed otherwise (empty when it is gone).
    QVariantMap wholeValues(int row) const;
    bool paged() const { return pager_ != nullptr; }
    // Reads on to the row (the pages before it only as their rids) so that a view can show it;
    // false when the list has fewer rows.
    bool reachRow(int row);
    // Lets go of every page kept, so that each row shows as it is now when a view looks at it
    // again (a list read whole stays as it is).
    void refreshPages();
    // How many whole rows the list has read so far (every row of a list read whole).
    qint64 rowsRead() const;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;
    const ListQuery& query() const { return query_; }
    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return rows_; }

    const QVariantMap& values(int row) const;
    qint64 rid(int row) const;
    int rowOfRid(qint64 rid) const;
    // The first row whose column holds the text (spaces around it aside), -1 when none does.
    int rowWhere(const QString& column, const QString& text) const;
    void setValue(int row, const QString& column, const QVariant& value); // after the row was written
    void setRow(int row, const QVariantMap& values);                       // likewise, the whole row
    // Takes rows out of the list after they were deleted (removeRow(row) for one).
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    void setCaption(int column, const QString& caption);
    // The background of a row (an invalid colour leaves the row to its column's colour and the
    // stripe).
    void setRowColour(std::function<QColor(const QVariantMap&)> colour) { rowColour_ = std::move(colour); }
    // Even record numbers painted light blue (the customer lists), under a row colour where
    // one is set; rows are plain otherwise.
    void setStriped(bool striped) { striped_ = striped; }
    // A column whose cells can be edited in place; `save` writes a typed text and answers
    // whether it was taken (the cell keeps it) or refused (the cell shows the old value again).
    void setEditableColumn(int column, std::function<bool(int row, const QString& text)> save);
    const QList<BillRowColumn>& columns() const { return columns_; }

    // The footer text of a column.
    QString footerText(int column) const;
    // The rows the footer counts and sums (every row while unset): a list that shows cancelled
    // rows beside the valid ones sums what it calls valid.
    void setFooterRows(std::function<bool(const QVariantMap&)> counted) { footerRows_ = std::move(counted); }
    // Sums made from the texts the cells show rather than from the stored values.
    void setSumsOfShownText(bool shown) { sumsOfShownText_ = shown; }
    // A value as its column shows it.
    static QString cellText(const BillRowColumn& c, const QVariant& v);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void totalsRead(); // the counts and sums of a list read by pages

private:
    QList<BillRowColumn> columns_;
    QList<QVariantMap> rows_;
    ListQuery query_;
    std::function<QColor(const QVariantMap&)> rowColour_;
    std::function<bool(const QVariantMap&)> footerRows_;
    bool striped_ = false;
    bool sumsOfShownText_ = false;
    QHash<int, std::function<bool(int, const QString&)>> editable_; // column -> save

    struct Pager;
    std::shared_ptr<Pager> pager_; // set while the rows are read by pages
    const QVariantMap& pagedValues(int row) const;
};

// The grid with its footer row (shown when a column has a footer). One row is selected at a time
// unless the window allows more.
class BillRowGrid : public QWidget {
    Q_OBJECT
public:
    BillRowGrid(QList<BillRowColumn> columns, QWidget* parent = nullptr);

    BillRowModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QTableWidget* footer() const { return footer_; }

    // Replaces the rows; the first becomes the current one.
    void setRows(QList<QVariantMap> rows);
    // The current row (-1 on an empty list), its values (empty then) and its rid (0 then).
    int currentRow() const;
    QVariantMap currentValues() const;
    qint64 currentRid() const;
    void setCurrentRow(int row);
    // The highlighted rows, ascending.
    QList<int> highlightedRows() const;
    void refreshFooter();
    // The first n columns stay in view when the grid scrolls sideways.
    void setFrozenColumns(int n);
    // The narrow row header left of the rows (and of the footer); shown unless turned off.
    void setRowHeaderShown(bool shown);
    // A footer in the ordinary text colour, summing what the cells show, the style's own row
    // height and no scroll bar; it stays blank until the grid gets its rows.
    void setPlainFooter();

signals:
    void clicked(int row, int column);
    void doubleClicked();
    void currentRowChanged(int row, int previous);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFrozenView();
    void applyColumnWidths();
    void fitRowHeader();

    BillRowModel* model_;
    QTableView* view_;
    QTableWidget* footer_;
    QTableView* frozen_ = nullptr; // drawn over the left of view_, sharing its model and selection
    int frozenColumns_ = 0;
    bool plainFooter_ = false;
};

// Lime for a row whose "sele" is 1 (a marked row), for BillRowModel::setRowColour.
QColor limeWhenMarked(const QVariantMap& row);

} // namespace ravik
