#pragma once
// What the customer maintenance window and the customer browser share: the toolbar with the
// search box and its history, the bill-row grid on the window's own connection, the default
// list, the route neighbourhood on a double click, and the history, receipt and card items of
// the grid's menu.
#include "accounts/windows/customer_list_columns.h"
#include "accounts/customer_search.h"
#include "core/filter/filter_window.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QMenu;
class QPushButton;

namespace ravik {

class CustomerListWindow : public QWidget, public CustomerListTarget {
    Q_OBJECT
public:
    ~CustomerListWindow() override;

    BillRowGrid* grid() const { return grid_; }
    Db& db() { return *db_; }
    QComboBox* searchBox() const { return ComboBox1; }
    QMenu* gridMenu() const { return PopupMenu1; }
    // The current row's values (empty on an empty list).
    QVariantMap currentRow() const { return grid_->currentValues(); }

    void search();              // "搜索" and Enter
    void showRouteNeighbours(); // double click
    void openHistory();         // "用户历史资料"
    void printReceipt();        // "打印收费收据"
    void printCard(bool front);

    // Replaces the list; a database error is the driver's message and the list stays.
    bool runList(const ListQuery& query);
    void replaceList(const ListQuery& query) override { runList(query); }

protected:
    CustomerListWindow(SearchVariant variant, QList<BillRowColumn> columns, const QString& searchLabel, QWidget* parent);

    QPushButton* addButton(const QString& caption, const char* name);
    void finishToolbar();
    bool event(QEvent* e) override;
    // Opens a registered window modally (nothing when it is not built yet).
    void openModal(const QString& className);
    void exitWindow();

    std::unique_ptr<Db> db_;
    SearchVariant variant_;
    QFrame* Panel1;
    QComboBox* ComboBox1; // search box
    QHBoxLayout* toolbar_;
    BillRowGrid* grid_;
    QMenu* PopupMenu1;
    bool hourglass_ = true;
};

} // namespace ravik
