/*
 * An editable table model and the dialog that shows it in a grid. The model holds the operator
 * rows plus a changed flag per position, so the dialog can test a row's flag, save the row and
 * mark it clean. The dialog keeps its own Db handle; the model carries rows only and knows nothing
 * of the database.
 */
#pragma once
// TForm32 "管理操作员": lists, adds and deletes operators and resets their passwords.
#include "core/operators/operators.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;

namespace ravik {

class Db;

// The operator grid: the first three columns read-only, the last three editable; a changed row
// is saved when the cursor leaves it.
class OperatorListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OperatorListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setRows(QList<OperatorRow> rows);
    // The pointer aims into rows_, so it must not be kept across a change of the list; an index
    // outside the list, such as -1, gives nullptr.
    const OperatorRow* row(int r) const { return r >= 0 && r < rows_.size() ? &rows_[r] : nullptr; }
    bool isDirty(int r) const { return r >= 0 && r < dirty_.size() && dirty_[r]; }
    void markClean(int r) { if (r >= 0 && r < dirty_.size()) dirty_[r] = false; }

    // Zero under a valid parent, since the cells of a table have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<OperatorRow> rows_;
    QList<bool> dirty_;
};

class TForm32 : public QDialog {
    Q_OBJECT
public:
    explicit TForm32(QWidget* parent = nullptr);
    // Db is only forward-declared here, so the destructor has to be defined where the type is
    // complete.
    ~TForm32() override;

    void reload();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void saveClicked();
    void deleteClicked();
    void rightsClicked();
    void resetPassword();
    void saveRowIfChanged(int row);
    int currentRow() const;

    std::unique_ptr<Db> db_;
    OperatorListModel* model_;
    QTableView* grid_;
    QLabel* footer_;
    QLineEdit* edit1_;
    QLineEdit* edit6_;
    QLineEdit* edit2_;
    QComboBox* comboBox1_;
    QMenu* popup_;
};

} // namespace ravik
