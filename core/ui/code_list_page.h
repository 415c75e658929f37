#pragma once
// The read-only list of a maintenance window (code tables, departments, fees): a grid with
// whole-row selection over one table and the buttons "新增", "编辑", "删除", optionally "打印",
// and "退出". A double click does what "编辑" does. Rows are identified by rid; a row added or
// changed through the page shows at once, other workstations' changes when the list is read again.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace ravik {

class Db;

struct ListColumn {
    QString column;
    QString title;
    bool money = false; // shown with two decimals ("1.50"), right-aligned
};

class CodeListPage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool printable = false;
        bool doubleClickEdits = true;
    };
    CodeListPage(Db& db, const QString& table, const QString& listSql, const QList<ListColumn>& columns,
                 Options options, QWidget* parent = nullptr);

    // Reads the list again (the grid is emptied first; a query error is thrown as DbError).
    void reload();
    const QString& table() const { return table_; }
    Db& db() { return db_; }
    QTableWidget* grid() const { return grid_; }
    QPushButton* button(const QString& caption) const; // by its text
    // Another button, placed before "退出".
    QPushButton* addButton(const QString& caption, const QString& objectName, std::function<void()> handler);
    void setColumnTitle(int index, const QString& title);
    // Values of the list query's placeholders (":a").
    void setListBinds(const QVariantMap& binds) { listBinds_ = binds; }

    int rowCount() const { return int(rows_.size()); }
    const QList<QVariantMap>& rows() const { return rows_; }
    int currentIndex() const; // -1 when the list is empty
    // The current row (keys lower case, "rid" included); empty when the list is empty.
    QVariantMap currentRow() const;
    qint64 currentRid() const;
    void setCurrentIndex(int index);

    // After a write through the page: the new row is read by rid and shown at the end, current;
    // a changed row is read again in place; a deleted row leaves the list.
    void appendRow(qint64 rid);
    void refreshRow(qint64 rid);
    void removeRow(qint64 rid);

    // Handlers of the buttons; "删除" asks "选择确认立即删除或取消退出！" and deletes the current
    // row unless another handler is set. Errors (UserError) thrown by a handler are shown.
    std::function<void()> onAdd, onEdit, onDelete, onPrint, onExit;

    // The standard delete: ask, then delete the current row when there is one.
    void deleteCurrent();

private:
    void run(const std::function<void()>& handler);
    void showRow(int index);

    Db& db_;
    QString table_;
    QString listSql_;
    QVariantMap listBinds_;
    QList<ListColumn> columns_;
    QList<QVariantMap> rows_;
    QTableWidget* grid_;
    QHBoxLayout* buttons_;
    QPushButton* exit_;
};

} // namespace ravik
