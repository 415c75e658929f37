/*
 * Lets a clerk enter meter readings by hand, one row after another. Choosing a node in the route
 * tree loads that route's rows into the grid, and the labels on the right follow the grid's
 * current row. Enter in Edit1 saves the reading for that row, refreshes it and moves to the next,
 * so a route can be worked through from the keyboard. The dialog has its own database connection,
 * db_, which stays null when opening it fails.
 */
#include "accounts/tform998.h"

#include "accounts/bill_grid.h"
#include "accounts/manual_reading.h"
#include "accounts/route_tree.h"
#include "core/app_context.h"
#include "core/ui/enter_chain.h"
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

// Each entry pairs a caption with the record field it shows, some with a colour. The field sssl
// stands in two columns, so both show the same value.
QList<BillGridColumn> entryColumns()
{
    const QColor aqua(0, 255, 255), yellow(255, 255, 0);
    return {{"用户编号", "yhbh"},  {"上月行度", "syxd", aqua}, {"本月水度", "byxd", yellow}, {"应收水量", "sssl"},
            {"用户名称", "yhmc"},  {"用户地址", "yhdz"},       {"水表编号", "sbbh"},         {"用水性质", "ysxz"},
            {"用户性质", "yhxz"},  {"开户全称", "khqc"},       {"开户银行", "khyh"},         {"线", "xlbh"},
            {"机号", "wjbh"},      {"用户账号", "yhzh"},       {"收费单价", "sfdj"},         {"附加费", "fjfl"},
            {"排污费", "wsclfl"},  {"安全费", "aqfl"},         {"滞纳金", "znj"},            {"滞纳月数", "znyf"},
            {"本月水费", "bysf"},  {"收费金额", "ssje"},       {"本月用水", "sssl"}};
}

} // namespace

TFORM998::TFORM998(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFORM998"));
    setWindowTitle(QStringLiteral("抄表输入"));
    resize(1100, 600);

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillGrid(entryColumns(), this);

    auto* right = new QWidget(this);
    auto* form = new QFormLayout(right);
    NameLabel = new QLabel(right);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    MeterLabel = new QLabel(right);
    MeterLabel->setObjectName(QStringLiteral("MeterLabel"));
    Edit1 = new QLineEdit(QStringLiteral("0"), right);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(QStringLiteral("0"), right);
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
    // Enter here saves nothing: the amount in Edit2 is stored only together with the reading, so
    // it has to be typed before Enter is pressed in Edit1.
    setEnterAction(Edit2, [] {});
    connect(TeThemeButton1, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, &TFORM998::showCurrent);
    // This window holds no route of its own: a node without a route lists route 0, i.e. nothing.
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); }, 0);

    // A failure here is reported and the window still opens; chooseRoute and saveReading therefore
    // test db_ before using it.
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
        DBGrid1->setRecords(rowsForManualEntry(*db_, route));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Called directly because currentCellChanged fires only when the current cell changes, and new
    // records may lie under the same cell.
    showCurrent();
}

void TFORM998::showCurrent()
{
    const QVariantMap* r = DBGrid1->current();
    NameLabel->setText(r ? r->value("yhmc").toString() : QString());
    MeterLabel->setText(r ? r->value("sbbh").toString() : QString());
}

void TFORM998::saveReading()
{
    if (Edit1->text().isEmpty()) {
        info(QStringLiteral("本月行至数为空!"), this);
        return;
    }
    // Remembered before the save, so that the refresh and the step to the next row start from the
    // row the reading belongs to.
    const int row = DBGrid1->currentRow();
    if (!db_ || !DBGrid1->current())
        return;
    try {
        const QVariantMap saved = saveManualReading(*db_, DBGrid1->currentRid(), Edit1->text(), Edit2->text());
        if (!saved.isEmpty())
            DBGrid1->updateRecord(row, saved);
    } catch (const UserError& e) {
        // The inputs and the current row stay as they are, so the entry can be corrected and saved
        // again.
        warn(e.message(), this);
        return;
    }
    // On the last row the selection stays: with 5 rows, row 4 gives 5 < 5, which is false.
    if (row + 1 < DBGrid1->rowCount())
        DBGrid1->setCurrentCell(row + 1, 0);
    // Edit1 is left empty rather than 0, so a second Enter meets the empty check above instead of
    // saving a zero for the next meter. Edit2 returns to 0 so that its amount does not carry over.
    Edit1->clear();
    Edit2->setText(QStringLiteral("0"));
    Edit1->setFocus();
}

} // namespace ravik
