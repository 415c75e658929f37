#pragma once
// The route tree on the left of every window that works route by route: one top-level node per
// route, "7号线-张三", and the route number read back from a node's text.
#include "core/db/db.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QLayout;
class QTreeWidget;

namespace ravik {

enum class RouteSource {
    DepartmentAreas, // every reading area (SFYUAN) of the department
    RoutesInUse,     // routes holding bill rows of the department that have a reading area of any department
    AllAreas,        // every reading area of every department
};

struct RouteNode {
    int route = 0;
    QString reader; // CBYM, empty when the area names none
    QString text() const;
};

// The nodes a source gives, in the order the tree shows them. Throws DbError.
std::vector<RouteNode> routeNodes(Db& db, RouteSource source, const QString& departmentCode);

// Empties the tree and adds one top-level node per route of the source. Throws DbError.
void FillRouteTree(QTreeWidget* tree, Db& db, RouteSource source, const QString& departmentCode);

// The route of a node text: the first character when "号" follows it, the first two when "号"
// follows them; nothing for any other text (three-digit routes included).
std::optional<int> RouteOfNodeText(const QString& text);

// The group "选择线路" holding a read-only route tree named objectName "TreeView1".
QGroupBox* makeRouteGroup(QWidget* parent, QTreeWidget** tree);

// Lays a window that lists a route's rows out: the route group on the left; on the right the bar
// over the grid; below them "合计户数：" and its count (CountPanel, "0") centred in the status bar.
// Answers the count label.
QLabel* layOutRouteList(QWidget* window, QGroupBox* routes, QLayout* bar, QWidget* grid);

// A double-click on a node with a route calls chosen with it, under the wait cursor. A node
// without a route calls chosen with whenNone when given, otherwise nothing (the window keeps
// its current route); no node selected calls nothing.
void onRouteChosen(QTreeWidget* tree, std::function<void(int route)> chosen, std::optional<int> whenNone = std::nullopt);

} // namespace ravik
