#pragma once
// The common frame of the arrears, deferred and removed-meter lists: the route tree on the
// left, the rows of the current route in one payment state, "合计户数：" and a print of the list
// through "查询通用报表".
#include "charging/arrears_queries.h"

#include <QDialog>
#include <QList>
#include <memory>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace ravik {

class BillRowGrid;
class Db;

// Column title and lower-case column name of the list.
using ListColumns = QList<std::pair<const char*, const char*>>;

class RouteListWindow : public QDialog {
    Q_OBJECT
public:
    ~RouteListWindow() override;

    int route() const { return route_; }
    BillRowGrid* grid() const { return DBGrid1; }
    QLabel* countLabel() const { return count_; }
    QTreeWidget* tree() const { return TreeView1; }

    // A double-click on a route node (or the opening list): count and list the route.
    void listRoute(int route);

protected:
    RouteListWindow(const char* name, const QString& title, RouteList list, const ListColumns& columns,
                    QWidget* parent);
    QPushButton* addButton(const QString& text, const char* name);
    // Prints the rows the grid shows under the title with memo17 = count.
    void printList(const QString& title, const QString& count);

    std::unique_ptr<Db> db_;
    RouteList list_;
    int route_ = 1;
    QTreeWidget* TreeView1 = nullptr;
    BillRowGrid* DBGrid1 = nullptr;
    QLabel* count_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};

} // namespace ravik
