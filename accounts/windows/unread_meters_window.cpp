#include "accounts/windows/unread_meters_window.h"

#include "core/ui/bill_row_grid.h"
#include "accounts/manual_reading.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace ravik {

TForm12::TForm12(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(QStringLiteral("未完成抄表用户查询"));
    resize(1000, 560);

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    TeThemeButton1 = new QPushButton(QStringLiteral("打印"), this);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    TeThemeButton2 = new QPushButton(QStringLiteral("退出"), this);
    TeThemeButton2->setObjectName(QStringLiteral("TeThemeButton2"));
    DBGrid1 = new BillRowGrid({{"yhbh", "用户编号"}, {"sbbh", "水表编号"}, {"xlbh", "线"}, {"wjbh", "机号"},
                            {"yhmc", "用户名称"}, {"yhdz", "用户地址"}, {"syxd", "上月行度 "}, {"byxd", "本月行度"},
                            {"byys", "本月用水"}, {"znj", "滞纳金"}, {"znyf", "滞纳月数"}, {"ssje", "实收金额"},
                            {"sbkj", "水表口径"}, {"sssl", "实收水量"}},
                           this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(TeThemeButton2);
    buttons->addStretch();
    CountPanel = layOutRouteList(this, routes, buttons, DBGrid1);

    connect(TeThemeButton1, &QPushButton::clicked, this, &TForm12::TeThemeButton1Click);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::reject);
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::RoutesInUse, appContext().DepartmentCode);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm12::~TForm12() = default;

void TForm12::chooseRoute(int route)
{
    route_ = route;
    if (!db_)
        return;
    try {
        CountPanel->setText(QString::number(unreadMeterCount(*db_, route)));
        DBGrid1->setRows(unreadMeters(*db_, route));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm12::TeThemeButton1Click()
{
    // Before a route is chosen the list is empty and so is the report.
    Report r = Report::load(QStringLiteral("查询通用报表"));
    r.setText(QStringLiteral("memo17"), CountPanel->text());
    r.setText(QStringLiteral("memo5"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
    r.setVariable(QStringLiteral("报表标题"), QStringLiteral("未完成抄表报表"));
    r.addDataset(QStringLiteral("frxDBDataset14"), report::ReportDataset::fromMaps(DBGrid1->model()->rows()));
    r.preview(this);
}

} // namespace ravik
