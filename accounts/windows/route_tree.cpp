/*
 * Lists routes as tree nodes and turns a double-clicked node back into a route number.
 * routeNodes() reads the reading areas, FillRouteTree() stores just each node's text in the tree,
 * and onRouteChosen() recovers the number from that text through RouteOfNodeText().
 * RouteNode::text() and RouteOfNodeText() must therefore agree on the number standing first with
 * "号" right behind it. The two layout helpers build the widgets around the tree.
 */
#include "accounts/windows/route_tree.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace ravik {

namespace {

// XILU is a floating column holding whole route numbers.
int routeNumber(const QVariant& v) { return static_cast<int>(std::llround(v.toDouble())); }

std::vector<RouteNode> readAreas(Db& db, const QString& sql, const Binds& binds)
{
    std::vector<RouteNode> nodes;
    QSqlQuery q = db.query(sql, binds);
    while (q.next())
        nodes.push_back({routeNumber(q.value(0)), q.value(1).toString().trimmed()});
    return nodes;
}

} // namespace

QString RouteNode::text() const { return QString::number(route) + QStringLiteral("号线-") + reader; }

// The rid in the ordering settles which area comes first when several share a route. The two area
// sources return one node per area, so a route can appear twice there; RoutesInUse returns each at
// most once.
std::vector<RouteNode> routeNodes(Db& db, RouteSource source, const QString& departmentCode)
{
    const QString allAreas = QStringLiteral("select xilu, cbym from sfyuan order by xilu nulls first, rid");
    switch (source) {
    case RouteSource::DepartmentAreas:
        return readAreas(db, QStringLiteral("select xilu, cbym from sfyuan where bmdm=:a order by xilu nulls first, rid"),
                         {{":a", departmentCode}});
    case RouteSource::AllAreas:
        return readAreas(db, allAreas, {});
    case RouteSource::RoutesInUse: {
        const std::vector<RouteNode> areas = readAreas(db, allAreas, {});
        std::vector<RouteNode> nodes;
        QSqlQuery q = db.query(QStringLiteral("select xlbh from sf where bmdm=:a and xlbh is not null group by xlbh order by xlbh"),
                               {{":a", departmentCode}});
        while (q.next()) {
            const int route = q.value(0).toInt();
            // The first matching area supplies the reader and the break prevents duplicates, while
            // a route without an area is dropped. With bill routes 3, 5 and 8 and areas 3, 3 and
            // 8, the result is the first area of 3 and then 8.
            for (const RouteNode& area : areas)
                if (area.route == route) {
                    nodes.push_back(area);
                    break;
                }
        }
        return nodes;
    }
    }
    return {};
}

void FillRouteTree(QTreeWidget* tree, Db& db, RouteSource source, const QString& departmentCode)
{
    // Clearing comes before the query, so if the query throws the tree is left empty rather than
    // showing old routes.
    tree->clear();
    const std::vector<RouteNode> nodes = routeNodes(db, source, departmentCode);
    QList<QTreeWidgetItem*> items;
    for (const RouteNode& n : nodes)
        items << new QTreeWidgetItem(QStringList{n.text()});
    tree->addTopLevelItems(items);
}

// "7号线-张三" has "号" at index 1 and gives 7; "12号线-" has it at index 2 and gives 12.
std::optional<int> RouteOfNodeText(const QString& text)
{
    const QString mark = QStringLiteral("号");
    int digits = 0;
    if (text.size() >= 2 && text.mid(1, 1) == mark)
        digits = 1;
    else if (text.size() >= 3 && text.mid(2, 1) == mark)
        digits = 2;
    else
        return std::nullopt;
    const QString number = text.left(digits);
    // toInt() alone would accept a sign, so "-5号" would pass as -5; just the digits 0 to 9 are let
    // through.
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return number.toInt();
}

QGroupBox* makeRouteGroup(QWidget* parent, QTreeWidget** tree)
{
    auto* group = new QGroupBox(QStringLiteral("选择线路"), parent);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* layout = new QVBoxLayout(group);
    auto* t = new QTreeWidget(group);
    t->setObjectName(QStringLiteral("TreeView1"));
    t->setHeaderHidden(true);
    t->setRootIsDecorated(false);
    // A double-click chooses a route here, and the text is parsed for its number, so nodes must
    // not open for editing.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    group->setFixedWidth(180);
    layout->addWidget(t);
    *tree = t;
    return group;
}

QLabel* layOutRouteList(QWidget* window, QGroupBox* routes, QLayout* bar, QWidget* grid)
{
    auto* status = new QStatusBar(window);
    status->setSizeGripEnabled(false);
    auto* count = new QLabel(QStringLiteral("0"), status);
    count->setObjectName(QStringLiteral("CountPanel"));
    // This empty label and the one added last have equal stretch, so they share the spare width
    // and keep the count in the middle.
    status->addWidget(new QLabel(status), 1);
    status->addWidget(new QLabel(QStringLiteral("合计户数："), status));
    status->addWidget(count);
    status->addWidget(new QLabel(status), 1);

    auto* centre = new QVBoxLayout;
    centre->addLayout(bar);
    centre->addWidget(grid, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(routes);
    body->addLayout(centre, 1);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(body, 1);
    layout->addWidget(status);
    return count;
}

// The tree is also the connection's context object, so the handler lives as long as the tree.
// Whatever chosen captures must stay valid until then.
void onRouteChosen(QTreeWidget* tree, std::function<void(int route)> chosen, std::optional<int> whenNone)
{
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [tree, chosen, whenNone](QTreeWidgetItem* item, int) {
        if (!item)
            item = tree->currentItem();
        if (!item)
            return;
        const std::optional<int> route = RouteOfNodeText(item->text(0));
        if (!route && !whenNone)
            return;
        // The cursor is restored by the destructor, so it comes back even if chosen throws. It is
        // set after the early returns, so an ignored double-click does not change it.
        struct WaitCursor {
            WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~WaitCursor() { QApplication::restoreOverrideCursor(); }
        } wait;
        chosen(route ? *route : *whenNone);
    });
}

} // namespace ravik
