/*
 * Builds a review window with a route tree beside a grid of meter rows, for abnormal meters or for
 * changed meters. The kind given at construction picks the columns, the title and the print
 * button, and is passed on to the list queries. Picking a route sets route_, which confirm,
 * restore and print then use. confirm and restore write to the database and then reload the grid,
 * while edit opens a modal dialog and puts the saved row back in place. Without a connection edit
 * warns and the other database actions return silently.
 */
#include "accounts/windows/reading_review_window.h"

#include "core/ui/bill_row_grid.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"
#include "core/ui/window_registry.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The two lists differ in more than order: the meter-change list has hbsl, placed before byys,
// which makes 21 columns against 20. The keys are field names in the row maps, so a changed key
// loses its data, while a caption can be changed freely.
QList<BillRowColumn> columnsOf(ReviewKind kind)
{
    const QColor lime(0, 255, 0), aqua(0, 255, 255);
    if (kind == ReviewKind::Abnormal)
        return {{"yhbh", "用户编号"}, {"xlbh", "线"},        {"yhmc", "用户名称"},     {"yhdz", "用户地址"},
                {"syxd", "上月行度 "}, {"byxd", "本月行度"}, {.column = "byys", .caption = "本月用水", .background = lime}, {.column = "lsgw", .caption = "历史高位", .background = aqua},
                {"sbbh", "水表编号"}, {"znj", "滞纳金"},     {"jbds", "底数"},         {"wjbh", "机号"},
                {"znyf", "滞纳月数"}, {"czf", "拆装费"},     {"ssje", "实收金额"},     {"khqc", "开户全称"},
                {"sbkj", "水表口径"}, {"sssl", "实收水量"},  {"cbrq", "抄表日期"},     {"yhzh", "银行账号"}};
    return {{"yhbh", "用户编号"}, {"xlbh", "线"},         {"yhmc", "用户名称"},       {"yhdz", "用户地址"},
            {"syxd", "上月行度 "}, {"byxd", "本月行度"},  {"hbsl", "换表水量"},       {.column = "byys", .caption = "本月用水", .background = lime},
            {.column = "lsgw", .caption = "历史高位", .background = aqua}, {"znj", "滞纳金"}, {"sbbh", "水表编号"},      {"jbds", "底数"},
            {"znyf", "滞纳月数"}, {"wjbh", "机号"},       {"czf", "拆装费"},          {"ssje", "实收金额"},
            {"khqc", "开户全称"}, {"sbkj", "水表口径"},   {"sssl", "实收水量"},       {"cbrq", "抄表日期"},
            {"yhzh", "银行账号"}};
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

ReadingReviewWindow::ReadingReviewWindow(ReviewKind kind, QWidget* parent)
    : QDialog(parent)
    , kind_(kind)
{
    const bool abnormal = kind == ReviewKind::Abnormal;
    setObjectName(abnormal ? QStringLiteral("TForm55") : QStringLiteral("TForm279"));
    setWindowTitle(abnormal ? QStringLiteral("导常表处理") : QStringLiteral("换表处理"));
    resize(1100, 600);

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillRowGrid(columnsOf(kind), this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    auto* buttons = new QHBoxLayout;
    QPushButton* exit = button(this, "TeThemeButton1", QStringLiteral("退出"));
    QPushButton* change = button(this, "TeThemeButton2", QStringLiteral("更改"));
    QPushButton* ok = button(this, "TeThemeButton3", QStringLiteral("确认"));
    QPushButton* undo = button(this, "TeThemeButton4", QStringLiteral("恢复至未处理前"));
    for (QPushButton* b : {change, ok, undo})
        buttons->addWidget(b);
    if (abnormal) {
        QPushButton* printButton = button(this, "TeThemeButton5", QStringLiteral("打印"));
        buttons->addWidget(printButton);
        connect(printButton, &QPushButton::clicked, this, &ReadingReviewWindow::print);
    }
    buttons->addWidget(exit);
    buttons->addStretch();
    auto* centre = new QVBoxLayout;
    centre->addLayout(buttons);
    centre->addWidget(DBGrid1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(routes);
    layout->addLayout(centre, 1);

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("用户历史资料"), this, &ReadingReviewWindow::showHistory);
    setContextMenuPolicy(Qt::CustomContextMenu);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal's point is relative to the widget that sent it, and both the window and the grid
    // send here. The global cursor position works for either one.
    const auto popup = [menu](const QPoint&) { menu->popup(QCursor::pos()); };
    connect(this, &QWidget::customContextMenuRequested, menu, popup);
    connect(DBGrid1, &QWidget::customContextMenuRequested, menu, popup);

    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(change, &QPushButton::clicked, this, &ReadingReviewWindow::edit);
    connect(ok, &QPushButton::clicked, this, &ReadingReviewWindow::confirm);
    connect(undo, &QPushButton::clicked, this, &ReadingReviewWindow::restore);
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    // A failure here still leaves the window open. If the connection itself fails, db_ stays null
    // and the handlers test for that; if only the tree or the first list fails, db_ is set and the
    // later actions can still run.
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::RoutesInUse, appContext().DepartmentCode);
        DBGrid1->setRows(reviewListOnOpen(*db_, kind_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Defined here because deleting the unique_ptr's Db needs its complete type, which this source
// has.
ReadingReviewWindow::~ReadingReviewWindow() = default;

void ReadingReviewWindow::show(const QList<QVariantMap>& rows) { DBGrid1->setRows(rows); }

// The route is stored before the connection check and the query, so confirm, restore and print use
// the new route even if its list could not be loaded.
void ReadingReviewWindow::chooseRoute(int route)
{
    route_ = route;
    if (!db_)
        return;
    try {
        show(reviewListForRoute(*db_, kind_, route_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void ReadingReviewWindow::edit()
{
    // The row index is taken before the modal dialog runs, so the result goes back to the row that
    // was opened.
    const int row = DBGrid1->currentRow();
    if (!db_ || row < 0) {
        warn(QStringLiteral("没有记录可以改！"), this);
        return;
    }
    ReviewEditDialog dialog(kind_, *db_, DBGrid1->currentValues(), this);
    dialog.exec();
    // saved() is empty unless a save succeeded, so leaving the dialog keeps the grid row as it
    // was. After a save only this row is replaced, without a new query, and the user keeps their
    // place in the list.
    if (!dialog.saved().isEmpty())
        DBGrid1->model()->setRow(row, dialog.saved());
}

// Marks just the current row, found by its rid, and then reloads the list. With no current row it
// warns but reloads all the same; if marking throws, the reload is skipped.
void ReadingReviewWindow::confirm()
{
    if (!db_)
        return;
    try {
        if (DBGrid1->currentRow() < 0)
            warn(QStringLiteral("已经到最后记录了！"), this);
        else
            confirmReviewed(*db_, DBGrid1->currentRid());
        show(reviewListAfterConfirm(*db_, kind_, route_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void ReadingReviewWindow::restore()
{
    if (!db_)
        return;
    try {
        // This works on the whole route, not on the selected row, and runs without asking first.
        // The list must be read afterwards to show the restored marks.
        restoreReviewMarks(*db_, kind_, route_);
        show(reviewListAfterRestore(*db_, kind_, route_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void ReadingReviewWindow::print()
{
    if (!db_)
        return;
    try {
        // The object, variable and dataset names must match those in the report template. The rows
        // are queried anew instead of being taken from the grid; for route 12 the title reads
        // "12线异常表报表".
        Report r = Report::load(QStringLiteral("异常表报表"));
        r.setText(QStringLiteral("memo5"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
        r.setVariable(QStringLiteral("报表标题"), QString::number(route_) + QStringLiteral("线异常表报表"));
        r.addDataset(QStringLiteral("frxDBDataset1"), report::ReportDataset::fromMaps(abnormalReportRows(*db_, route_)));
        r.preview(this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void ReadingReviewWindow::showHistory()
{
    if (DBGrid1->currentRow() >= 0)
        openMeterHistory(DBGrid1->currentValues().value("sbbh").toString(), this);
}

// Keeps a reference to the caller's Db, so the dialog must not outlive the window that opened it;
// edit holds it on the stack for that reason. The row is copied, and save passes this copy along
// with the new texts. The kind changes only the object name and the title: both kinds show the
// same two input boxes.
ReviewEditDialog::ReviewEditDialog(ReviewKind kind, Db& db, const QVariantMap& row, QWidget* parent)
    : QDialog(parent)
    , db_(db)
    , row_(row)
{
    const bool abnormal = kind == ReviewKind::Abnormal;
    setObjectName(abnormal ? QStringLiteral("TForm278") : QStringLiteral("TForm276"));
    setWindowTitle(abnormal ? QStringLiteral("异常表修改") : QStringLiteral("换表修改"));
    auto* form = new QFormLayout(this);
    auto* meter = new QLabel(row.value("sbbh").toString(), this);
    auto* previous = new QLabel(valueText(row.value("syxd")), this);
    previous->setObjectName(QStringLiteral("Label4"));
    Edit1 = new NumberBox(valueText(row.value("byxd")), NumberBox::kAnyDecimals, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new NumberBox(valueText(row.value("hbsl")), NumberBox::kAnyDecimals, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    TeThemeButton1 = button(this, "TeThemeButton1", QStringLiteral("确认"));
    TeThemeButton2 = button(this, "TeThemeButton2", QStringLiteral("退出"));
    form->addRow(QStringLiteral("水表编号："), meter);
    form->addRow(QStringLiteral("上月行至："), previous);
    form->addRow(QStringLiteral("本月行至："), Edit1);
    form->addRow(QStringLiteral("换表水量："), Edit2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TeThemeButton1);
    buttons->addWidget(TeThemeButton2);
    form->addRow(buttons);
    setFixedSize(sizeHint());
    setEnterChain({Edit1, Edit2, TeThemeButton1});
    connect(TeThemeButton1, &QPushButton::clicked, this, &ReviewEditDialog::save);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void ReviewEditDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

// Refusing the question closes the dialog as a cancel instead of returning to the boxes. saved_ is
// assigned before accept(), so the caller finds the new row once exec() returns; a UserError
// leaves saved_ unchanged.
void ReviewEditDialog::save()
{
    if (!confirm(QStringLiteral("选择确认保存或取消退出！"), this)) {
        reject();
        return;
    }
    try {
        saved_ = saveReviewEdit(db_, row_, Edit1->text(), Edit2->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return; // the dialog stays open
    }
    accept();
}

} // namespace ravik
