/*
 * Runs three dialogs: one lists fire meters and shares out or cancels their charges, one shows the
 * meters attached to a chosen fire meter, and one attaches marked meters of a route to a fire
 * meter number. Marks are kept through the database, so handlers change them there and then reload
 * or recount what is on screen. TForm301 and TForm351 each open their own connection in the
 * constructor, and handlers that use it return early when it is absent. TForm302 works on the
 * connection its opener lends it.
 */
#include "accounts/windows/fire_meter_windows.h"

#include "accounts/fire_meters.h"
#include "accounts/windows/marked_route_grid.h"
#include "accounts/route_adjustment.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The parent owns the button. The object name goes through fromLatin1, so it has to stay plain
// Latin-1, while the caption can be any text.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Returns only the count label, which the status bar owns, so callers keep the pointer and must
// not delete it. The label starts at "0" and takes the spare width through its stretch of 1,
// leaving the caption at its natural size.
QLabel* statusCount(QWidget* parent, QVBoxLayout* layout, const QString& caption)
{
    auto* status = new QStatusBar(parent);
    status->setSizeGripEnabled(false);
    auto* count = new QLabel(QStringLiteral("0"), status);
    count->setObjectName(QStringLiteral("CountPanel"));
    status->addWidget(new QLabel(caption, status));
    status->addWidget(count, 1);
    layout->addWidget(status);
    return count;
}

} // namespace

// The window flags ask for a title bar without a close button, so leaving goes through the exit
// button or Escape, both of which end in reject.
TForm301::TForm301(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TForm301"));
    setWindowTitle(QStringLiteral("消防资料"));
    resize(781, 408);
    DBGrid1 = new BillRowGrid({{"yhbh", "用户编号"}, {"sbbh", "水表编号"}, {"xlbh", "线"}, {"wjbh", "机号"},
                               {"yhmc", "用户名称"}, {"yhdz", "用户地址"}, {"bezu", "备注"}, {"syxd", "上月行度"},
                               {"byxd", "本月水度"}, {"sssl", "本月用水"}, {"khqc", "开户全称"}, {"yhzh", "用户账号"},
                               {"sfdj", "收费单价"}, {"znj", "滞纳金"}, {"znyf", "滞纳月数"}, {"bysf", "本月水费"},
                               {"ssje", "收费金额"}},
                              this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->model()->setRowColour(limeWhenMarked);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QPushButton* attached = button(this, "TeThemeButton1", QStringLiteral("所属水表"));
    QPushButton* share = button(this, "TeThemeButton2", QStringLiteral("分摊消防表"));
    QPushButton* undo = button(this, "TeThemeButton3", QStringLiteral("注销分摊"));
    QPushButton* all = button(this, "TeThemeButton4", QStringLiteral("全选"));
    QPushButton* exit = button(this, "TeThemeButton5", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("消防水表号："), this));
    bar->addWidget(Edit1);
    for (QPushButton* b : {attached, share, undo, all, exit})
        bar->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(DBGrid1, 1);
    CountPanel = statusCount(this, layout, QStringLiteral("合计户数："));

    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("用户历史资料"), this, &TForm301::showHistory);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens at the cursor because the point the signal carries is in widget coordinates,
    // while popup wants global ones.
    connect(DBGrid1, &QWidget::customContextMenuRequested, menu, [menu](const QPoint&) { menu->popup(QCursor::pos()); });
    connect(DBGrid1, &BillRowGrid::clicked, this, &TForm301::toggleCurrent);
    setEnterAction(Edit1, [this] { search(); });
    connect(attached, &QPushButton::clicked, this, &TForm301::showAttached);
    connect(share, &QPushButton::clicked, this, &TForm301::apportion);
    connect(undo, &QPushButton::clicked, this, &TForm301::cancelShares);
    connect(all, &QPushButton::clicked, this, &TForm301::selectAll);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // If opening the connection throws, db_ stays empty and the dialog still appears after the
    // message, which is why the handlers test db_ first.
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        CountPanel->setText(QString::number(fireMeterCount(*db_)));
        // Marks are cleared before the list is read, so the grid starts from the cleared state.
        clearFireMeterMarks(*db_);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm301::~TForm301() = default;

void TForm301::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

// Errors from the query are not caught here; they pass to the caller.
void TForm301::list()
{
    if (db_)
        DBGrid1->setRows(fireMeters(*db_));
}

// The result of the toggle is ignored because the panel here counts the fire meters, not the
// marked ones, and so needs no update.
void TForm301::toggleCurrent()
{
    if (!db_)
        return;
    try {
        toggleCurrentMark(*db_, *DBGrid1);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Only text of up to 6 characters is looked up: "123456" is searched, "1234567" gets the length
// message. The field is emptied in both cases, ready for the next number.
void TForm301::search()
{
    const QString t = Edit1->text();
    if (t.size() > 6) {
        warn(QStringLiteral("位数超过6位！"), this);
    } else {
        const int row = DBGrid1->model()->rowWhere(QStringLiteral("sbbh"), t);
        // A failed lookup gives a negative row, which is handed to the grid before the message is
        // shown.
        DBGrid1->setCurrentRow(row);
        if (row < 0)
            warn(QStringLiteral("没有此水表号的消防表！"), this);
    }
    Edit1->clear();
}

// The marking is done in the database, so the rows must be read again before the grid can show it.
void TForm301::selectAll()
{
    if (!db_)
        return;
    try {
        selectAllFireMeters(*db_);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm301::apportion()
{
    if (!db_)
        return;
    try {
        // Shows the rows concerned before asking, so the user confirms against what is on screen.
        // The full list comes back afterwards, whether the answer was yes or no.
        DBGrid1->setRows(fireMetersToApportion(*db_));
        if (confirm(QStringLiteral("选择确认分摊或取消退出！"), this)) {
            QStringList owing;
            // Meters reach the message by two ways: the returned list and the owing list filled
            // through the pointer.
            const QStringList paid = ApportionFireMeters(*db_, Clock::instance().today(), &owing);
            QStringList left{FireMetersLeftAlone(paid, QStringLiteral("分摊")), FireMetersOwing(owing)};
            // Drops empty notes so that they add no blank lines. With both empty the box says only
            // "分摊成功！"; with one left, that note follows on a second line.
            left.removeAll(QString());
            warn(left.isEmpty() ? QStringLiteral("分摊成功！") : QStringLiteral("分摊成功！\n") + left.join(QLatin1Char('\n')), this);
        }
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
        // The grid may still hold the narrowed rows from before the question, so the full list is
        // restored after a failure too.
        list();
    }
}

// Follows the same steps as apportion: narrowed list, question, action, full list. The outcome
// text is built by FireUndoMessage from what the cancellation returns.
void TForm301::cancelShares()
{
    if (!db_)
        return;
    try {
        DBGrid1->setRows(fireMetersToCancel(*db_));
        if (confirm(QStringLiteral("选择确认注销分摊或取消退出！"), this)) {
            warn(FireUndoMessage(CancelFireApportionment(*db_)), this);
        }
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
        list();
    }
}

void TForm301::showAttached()
{
    if (!db_ || DBGrid1->currentRow() < 0)
        return;
    try {
        // The child dialog borrows this window's connection, and exec keeps this function waiting
        // until it closes. Errors from its constructor's queries are caught here.
        TForm302 d(*db_, DBGrid1->currentValues().value("sbbh").toString(), this);
        d.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm301::showHistory()
{
    if (DBGrid1->currentRow() >= 0)
        openMeterHistory(DBGrid1->currentValues().value("sbbh").toString(), this);
}

// Uses db only while constructing and keeps no reference to it. Query errors are not caught here,
// so the opener has to handle them.
TForm302::TForm302(Db& db, const QString& fireMeterNo, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm302"));
    setWindowTitle(QStringLiteral("此消除表所属水表明细"));
    resize(757, 375);
    auto* grid = new BillRowGrid({{"yhbh", "用户编号"}, {"sbbh", "水表编号"}, {"xlbh", "线"}, {"wjbh", "机号"},
                                  {"yhmc", "用户名称"}, {"yhdz", "用户地址"}, {"bysf", "本月水费"}, {"jbds", "底数"},
                                  {"syxd", "上月行度"}, {"byxd", "本月行度"}, {"byys", "本月用水"}, {"znj", "滞纳金"},
                                  {"znyf", "滞纳月数"}, {"czf", "拆装费"}, {"ssje", "实收金额"}, {"khqc", "开户全称"},
                                  {"sbkj", "水表口径"}, {"sssl", "实收水量"}, {"lhrq", "立户日期"}, {"cbrq", "抄表日期"},
                                  {"sfrq", "收费日期"}, {"yhzh", "银行账号"}},
                                 this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    QPushButton* exit = button(this, "TeThemeButton1", QStringLiteral("退出"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(exit);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(grid, 1);
    QLabel* count = statusCount(this, layout, QStringLiteral("合计户数："));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    count->setText(QString::number(attachedMeterCount(db, fireMeterNo)));
    grid->setRows(attachedMeters(db, fireMeterNo));
}

TForm351::TForm351(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TForm351"));
    setWindowTitle(QStringLiteral("消防录入"));
    resize(787, 397);
    // Sets TreeView1 through the pointer, so it has to run before the route handler is connected
    // and the tree is filled.
    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillRowGrid(routeRowColumns(), this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->model()->setRowColour(limeWhenMarked);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SaveButton = button(this, "TeThemeButton1", QStringLiteral("保存"));
    QPushButton* exit = button(this, "TeThemeButton2", QStringLiteral("退出"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("所属消防表："), this));
    bar->addWidget(Edit1);
    bar->addWidget(SaveButton);
    bar->addWidget(exit);
    bar->addStretch();
    auto* centre = new QVBoxLayout;
    centre->addLayout(bar);
    centre->addWidget(DBGrid1, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(routes);
    body->addLayout(centre, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    CountPanel = statusCount(this, layout, QStringLiteral("选定户数："));

    connect(DBGrid1, &BillRowGrid::clicked, this, &TForm351::toggleCurrent);
    setEnterChain({Edit1, SaveButton});
    connect(SaveButton, &QPushButton::clicked, this, &TForm351::save);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::AllAreas, appContext().DepartmentCode);
        list();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

TForm351::~TForm351() = default;

void TForm351::list()
{
    if (db_)
        DBGrid1->setRows(routeMetersByCustomer(*db_, route_));
}

// Choosing a route discards the marks on it, so a selection starts afresh each time. The clearing
// comes before the reload and the count, so both show the new state. Focus then moves to the
// number field, even after a database error.
void TForm351::chooseRoute(int route)
{
    // Set before anything else because the clearing, list and count all work on route_.
    route_ = route;
    if (!db_)
        return;
    try {
        clearRouteMarks(*db_, route_);
        list();
        CountPanel->setText(QString::number(markedMeterCount(*db_, route_)));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    Edit1->setFocus();
}

void TForm351::toggleCurrent()
{
    if (!db_)
        return;
    try {
        // A false result leaves the panel as it is; otherwise the count is read back from the
        // database instead of being adjusted by one.
        if (!toggleCurrentMark(*db_, *DBGrid1))
            return;
        CountPanel->setText(QString::number(markedMeterCount(*db_, route_)));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Attaches the marked meters of the current route to the fire meter number typed in Edit1. On a
// failure it returns before the reload, so the typed number and the count stay for another try.
void TForm351::save()
{
    if (!db_)
        return;
    const QString fire = Edit1->text();
    try {
        attachMarkedMeters(*db_, route_, fire);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    list();
    // Runs after the reload, since the row position must come from the new rows. It moves to the
    // row whose meter number is the fire meter itself.
    DBGrid1->setCurrentRow(DBGrid1->model()->rowWhere(QStringLiteral("sbbh"), fire));
    Edit1->clear();
    // Written directly without a count query, so it is right only while saving leaves no marks on
    // the route.
    CountPanel->setText(QStringLiteral("0"));
    info(QStringLiteral("保存成功！"), this);
}

} // namespace ravik
