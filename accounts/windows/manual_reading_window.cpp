/*
 * Takes one route's meter readings row by row. Choosing a route loads the grid, whose current row
 * feeds the two labels and is the row that Enter in the reading box saves. After a save the row is
 * replaced by the values that came back and the selection moves down, which updates the labels
 * through the grid's signal. Without a database, choosing and saving do nothing.
 */
#include "accounts/windows/manual_reading_window.h"

#include "core/ui/bill_row_grid.h"
#include "accounts/manual_reading.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The colours set last month's reading (aqua) apart from the one being entered (yellow). Those
// columns use named fields to reach the background without spelling out the fields before it.
QList<BillRowColumn> entryColumns()
{
    const QColor aqua(0, 255, 255), yellow(255, 255, 0);
    return {{"yhbh", "用户编号"},  {.column = "syxd", .caption = "上月行度", .background = aqua}, {.column = "byxd", .caption = "本月水度", .background = yellow}, {"sssl", "应收水量"},
            {"yhmc", "用户名称"},  {"yhdz", "用户地址"},       {"sbbh", "水表编号"},         {"ysxz", "用水性质"},
            {"yhxz", "用户性质"},  {"khqc", "开户全称"},       {"khyh", "开户银行"},         {"xlbh", "线"},
            {"wjbh", "机号"},      {"yhzh", "用户账号"},       {"sfdj", "收费单价"},         {"fjfl", "附加费"},
            {"wsclfl", "排污费"},  {"aqfl", "安全费"},         {"znj", "滞纳金"},            {"znyf", "滞纳月数"},
            {"bysf", "本月水费"},  {"ssje", "收费金额"},       {"sssl", "本月用水"}};
}

} // namespace

TFORM998::TFORM998(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFORM998"));
    setWindowTitle(QStringLiteral("抄表输入"));
    resize(1100, 600);

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillRowGrid(entryColumns(), this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));

    auto* right = new QWidget(this);
    auto* form = new QFormLayout(right);
    NameLabel = new QLabel(right);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    MeterLabel = new QLabel(right);
    MeterLabel->setObjectName(QStringLiteral("MeterLabel"));
    Edit1 = new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, right);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, right);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    TeThemeButton1 = new QPushButton(QStringLiteral("退出"), right);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    form->addRow(QStringLiteral("用户名称:"), NameLabel);
    form->addRow(QStringLiteral("用户编号:"), MeterLabel);
    form->addRow(QStringLiteral("本月行至:"), Edit1);
    form->addRow(QStringLiteral("换表水量:"), Edit2);
    form->addRow(TeThemeButton1);
    right->setFixedWidth(220);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(routes);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(right);

    setEnterAction(Edit1, [this] { saveReading(); });
    // An empty action, so Enter in this box stores nothing; a reading is saved only from Edit1.
    setEnterAction(Edit2, [] {});
    connect(TeThemeButton1, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &BillRowGrid::currentRowChanged, this, &TFORM998::showCurrent);
    // This window holds no route of its own: a node without a route lists route 0, i.e. nothing.
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); }, 0);

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::DepartmentAreas, appContext().DepartmentCode);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TFORM998::~TFORM998() = default;

void TFORM998::chooseRoute(int route)
{
    if (!db_)
        return;
    try {
        DBGrid1->setRows(rowsForManualEntry(*db_, route));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Called directly because new rows may leave the current row number unchanged, or leave no row
    // at all, and the labels must still follow.
    showCurrent();
}

// Values missing from the map turn into empty texts, so without a current row both labels go
// blank.
void TFORM998::showCurrent()
{
    const QVariantMap r = DBGrid1->currentValues();
    NameLabel->setText(r.value("yhmc").toString());
    MeterLabel->setText(r.value("sbbh").toString());
}

// The row number is taken before saving, so the update and the step down both start from the row
// that was saved.
void TFORM998::saveReading()
{
    // Only an empty box is refused here; "0" goes through as a reading.
    if (Edit1->text().isEmpty()) {
        warn(QStringLiteral("本月行至数为空!"), this); // a refusal: nothing is saved
        return;
    }
    const int row = DBGrid1->currentRow();
    if (!db_ || row < 0)
        return;
    try {
        const QVariantMap saved = saveManualReading(*db_, DBGrid1->currentValues(), Edit1->text(), Edit2->text());
        // An empty result leaves the row on screen as it was, yet the entry still moves on to the
        // next row.
        if (!saved.isEmpty())
            DBGrid1->model()->setRow(row, saved);
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Leaves the row and both entries in place, so the user can correct and press Enter again.
        return;
    }
    DBGrid1->setCurrentRow(row + 1); // stays on the last row
    Edit1->clear();
    // Back to 0 so that the volume typed for one meter is not counted again for the next.
    Edit2->setText(QStringLiteral("0"));
    Edit1->setFocus();
}

} // namespace ravik
