/*
 * Builds a dialog with a route tree, a grid and a count label, which derived windows extend with
 * their own buttons. Choosing a route runs listRoute(), which queries the count and then the rows
 * for the window's RouteList value. printList() takes its rows from the grid's model, so it prints
 * whatever the grid was last given, even if a derived window put it there.
 */
#include "charging/windows/route_list_window.h"

#include "core/ui/bill_row_grid.h"

#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace ravik {

RouteListWindow::RouteListWindow(const char* name, const QString& title, RouteList list, const ListColumns& columns,
                                 QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , list_(list)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(title);
    resize(1000, 560);

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    QList<BillRowColumn> gridColumns;
    // The pairs come with the title first, while BillRowColumn takes the column name first, so
    // they are swapped: {"线", "xlbh"} becomes xlbh, 线.
    for (const auto& [title, column] : columns)
        gridColumns.append({QString::fromLatin1(column), QString::fromUtf8(title)});
    DBGrid1 = new BillRowGrid(gridColumns, this);
    DBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    buttons_ = new QHBoxLayout;
    buttons_->addStretch();
    count_ = layOutRouteList(this, routes, buttons_, DBGrid1);

    onRouteChosen(TreeView1, [this](int r) { listRoute(r); });
    FillRouteTree(TreeView1, *db_, RouteSource::RoutesInUse, appContext().DepartmentCode);
}

RouteListWindow::~RouteListWindow() = default;

QPushButton* RouteListWindow::addButton(const QString& text, const char* name)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // Inserts before the last item of the row, so buttons stand in the order they were added. With
    // three items in the layout, the new button goes in at index 2.
    buttons_->insertWidget(buttons_->count() - 1, b);
    return b;
}

void RouteListWindow::listRoute(int route)
{
    // Stored before the queries, so route_ names the requested route even if they fail.
    route_ = route;
    try {
        count_->setText(QString::number(CountRouteList(*db_, list_, route_)));
        DBGrid1->setRows(RouteListRows(*db_, list_, route_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void RouteListWindow::printList(const QString& title, const QString& count)
{
    Report r = Report::load(QStringLiteral("查询通用报表"));
    r.setText(QStringLiteral("memo5"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
    r.setText(QStringLiteral("memo17"), count);
    r.setVariable(QStringLiteral("报表标题"), title);
    r.addDataset(QStringLiteral("frxDBDataset14"), report::ReportDataset::fromMaps(DBGrid1->model()->rows()));
    r.preview(this);
}

} // namespace ravik
