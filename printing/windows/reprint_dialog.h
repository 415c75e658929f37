#pragma once
// The shape shared by the reprint dialogs of the batch print windows: a list of rows already
// printed, picked by click (SELE "1", painted lime), found by meter number in Edit2, and
// printed again under new numbers from the dialog's own number box Edit1, which starts from the
// print window's box and is copied back into it whenever the dialog closes.
//
// A dialog derives from ReprintDialog, calls setList() with its list (rows of one table with rid
// and SELE, in an order) and implements printRow(), which re-reads
// one picked row under its lock, stores its new number and clears its mark in one transaction,
// then prints it; a row no longer in the state the list showed is passed over, and 打印 names
// those rows when it is done.
#include "core/db/db.h"
#include "core/filter/filter_queries.h"
#include "printing/charge_row.h"

#include <QDialog>
#include <QPointer>
#include <QAbstractTableModel>
#include <QHash>
#include <QSqlRecord>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace ravik {

class BillRowModel;

// The rows of a statement for a read-only grid; picked rows (SELE "1") are painted lime.
class SelectionQueryModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QSqlQuery& query); // reads every row
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    int columnOf(const QString& name) const; // -1 when absent
    QSqlRecord record(int row) const;        // names and values of a row
    // A column shown through a pattern: "0.00" or "0".
    void setColumnPattern(const QString& column, const QString& pattern);

private:
    QSqlRecord header_;
    QList<QVariantList> rows_;
    QHash<int, QString> captions_;
    QHash<QString, QString> patterns_; // lower-case column -> pattern
};

// Shows the listed columns (name, caption) of the grid in that order and hides the rest.
void showColumns(QTableView* grid, SelectionQueryModel* model, const QList<std::pair<QString, QString>>& columns);

class ReprintDialog : public QDialog {
    Q_OBJECT
public:
    // `window` is the print window's number box (may be null); its text is the starting number.
    ReprintDialog(const QString& className, const QString& caption, QLineEdit* windowNumberBox,
                  std::unique_ptr<Db> db, QWidget* parent = nullptr);
    ~ReprintDialog() override;

    QLineEdit* numberBox() const { return edit1_; }
    QTableView* grid() const { return grid_; }
    // The list, read a page at a time as the grid scrolls; its columns are the shown ones.
    BillRowModel* model() const { return model_; }
    Db& db() const { return *db_; }

    // Toggles the mark of a list row (NULL counts as "0") and stores it at once.
    void toggleRow(int row);
    // Finds the first row of a meter number in the list's order, marks it too unless the dialog
    // only finds, and scrolls to it: the database counts the rows before it, so the rows between
    // are not read.
    bool findMeter(const QString& meterNo);
    // BitBtn2 "打印": every picked row, in list order; stops at the first failure with its message,
    // and names the rows passed over because they changed.
    void printPicked();
    // Reads the list again from its first page.
    void reload();
    // Shows the rows held as they are now, where the clerk is in the list.
    void refreshRows();

protected:
    // The list's select is replaced by the shown columns and those the dialog needs.
    void setList(PagedListQuery list, const Binds& binds = {});
    // The grid's columns in order with their captions; other columns of the list are hidden.
    void setColumns(const QList<std::pair<QString, QString>>& columns) { columns_ = columns; }
    // The rows 打印 prints; by default the picked rows of the list in list order.
    virtual QList<ChargeRow> pickedRows() const;
    void setFindOnly(bool findOnly) { findOnly_ = findOnly; }
    void hideMeterSearch(); // dialogs without the meter-number box
    void setNumberCaption(const QString& caption); // the label of Edit1
    // Sets every mark "1" of the table back to "0" (optionally only within `where`).
    void clearMarks(const QString& where = {}, const Binds& binds = {});
    // Sets the marks of every row of the list back to "0", in one statement.
    void clearListMarks();
    // False when the row was passed over.
    virtual bool printRow(const ChargeRow& row) = 0;
    // Runs one numbered reprint on Edit1's text and gives Edit1 what it left, also when the
    // print failed after its number was stored (the number is then used).
    bool printNumbered(const std::function<bool(QString& box)>& print);
    // BitBtn3 "不选": by default clears every mark of the list's table and reloads.
    virtual void unpickAll();
    // Number-box warning, as the print window's.
    void setNumberWarning(int length, const QString& text);
    ChargeRow rowAt(int row) const;

    void done(int result) override;
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Db> db_;
    QPointer<QLineEdit> windowBox_;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QTableView* grid_ = nullptr;
    BillRowModel* model_ = nullptr;
    QString table_;
    PagedListQuery list_;
    bool findOnly_ = false;
    QList<std::pair<QString, QString>> columns_;
};

} // namespace ravik
