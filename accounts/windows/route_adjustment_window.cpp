/*
 * Ties a route tree, a grid of the chosen route's rows and two card timers together. A
 * double-click in the tree sets route_ and loads the grid through reload(); marking a range,
 * cutting, pasting and renumbering change the database first and then call reload() to show what
 * is stored. Cut and paste are separate steps, so another route can be chosen between them. Each
 * timer tick prints the grid's current row and moves one row down, with pastEnd_ recording that
 * the last row is done. Handlers that need db_ or route_ return early while it is empty.
 */
#include "accounts/windows/route_adjustment_window.h"

#include "accounts/customer_prints.h"
#include "accounts/windows/marked_route_grid.h"
#include "accounts/route_adjustment.h"
#include "accounts/windows/route_tree.h"
#include "core/app_context.h"
#include "core/main_window/main_window.h"
#include "core/report/pdf_batch.h"
#include "core/report/report.h"
#include "core/ui/enter_chain.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {

// These captions also serve as state: cardButton() compares the button's text with kPrinting to
// decide between pausing and starting. The buttons are created with other texts, so the first
// click starts a run.
const char* const kPrinting = "正在打印";
const char* const kPaused = "暂停打印";

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TForm62::TForm62(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TForm62"));
    setWindowTitle(QStringLiteral("抄表线路调整"));

    QGroupBox* routes = makeRouteGroup(this, &TreeView1);
    DBGrid1 = new BillRowGrid(routeRowColumns(), this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->model()->setRowColour(limeWhenMarked);
    // Only 机号 can be edited in place.
    DBGrid1->model()->setEditableColumn(3, [this](int row, const QString& text) { return savePosition(row, text); });
    DBGrid1->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Moving to another row makes printing possible again after a run reached the end. Without
    // this, the next start would report that everything is already printed.
    connect(DBGrid1, &BillRowGrid::currentRowChanged, this, [this] { pastEnd_ = false; });

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(110);
    SpinEdit1 = new NumberBox(0, this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1000, 3600000);
    SpinEdit1->setSingleStep(1000);
    SpinEdit1->setValue(10000);
    QPushButton* none = button(this, "TeThemeButton1", QStringLiteral("不选"));
    QPushButton* tidy = button(this, "TeThemeButton2", QStringLiteral("重整"));
    QPushButton* exit = button(this, "TeThemeButton3", QStringLiteral("退出"));
    QPushButton* print = button(this, "TeThemeButton4", QStringLiteral("打印"));
    FrontButton = button(this, "TeThemeButton5", QStringLiteral("打卡正面"));
    BackButton = button(this, "TeThemeButton6", QStringLiteral("打卡背面"));
    QPushButton* byNumber = button(this, "TeThemeButton7", QStringLiteral("按编号重整"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("查询水表编号或用户编号："), this));
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("打印时间间隔："), this));
    bar->addWidget(numberWithSpin(SpinEdit1, "SpinEdit1Up", this));
    bar->addWidget(new QLabel(QStringLiteral("毫秒"), this));
    bar->addStretch();
    // The buttons on a row of their own: in one row with the boxes the window outgrew the main
    // window's area on a 1366×768 screen.
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {none, tidy, exit, print, FrontButton, BackButton, byNumber})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* centre = new QVBoxLayout;
    centre->addLayout(bar);
    centre->addLayout(buttons);
    centre->addWidget(DBGrid1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(routes);
    layout->addLayout(centre, 1);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addAction(QStringLiteral("翦切"), this, &TForm62::cut);
    menu->addAction(QStringLiteral("粘贴"), this, &TForm62::paste);
    menu->addAction(QStringLiteral("开始编号"), this, &TForm62::rangeStart);
    menu->addAction(QStringLiteral("结束编号"), this, &TForm62::rangeEnd);
    menu->addAction(QStringLiteral("全部选定"), this, &TForm62::markAll);
    menu->addAction(QStringLiteral("用户历史资料"), this, &TForm62::showHistory);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal's point is in the grid's own coordinates while popup() needs screen coordinates,
    // so the cursor position is used instead.
    connect(DBGrid1, &QWidget::customContextMenuRequested, menu, [menu](const QPoint&) { menu->popup(QCursor::pos()); });

    // A click toggles the row's mark, except in column 3, the editable one, where clicking to edit
    // would otherwise flip the mark too.
    connect(DBGrid1, &BillRowGrid::clicked, this, [this](int, int column) {
        if (column != 3)
            toggleCurrent();
    });
    setEnterAction(Edit1, [this] { search(); });
    connect(none, &QPushButton::clicked, this, &TForm62::unmarkAll);
    connect(tidy, &QPushButton::clicked, this, [this] { renumber(false); });
    connect(byNumber, &QPushButton::clicked, this, [this] { renumber(true); });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(print, &QPushButton::clicked, this, [this] { (void)RouteOfNodeText(TreeView1->currentItem() ? TreeView1->currentItem()->text(0) : QString()); });
    connect(FrontButton, &QPushButton::clicked, this, [this] { cardButton(true); });
    connect(BackButton, &QPushButton::clicked, this, [this] { cardButton(false); });
    // Connected after setValue(10000), so building the window does not run intervalChanged(); both
    // timers get the same 10000 ms by hand below. Later changes in the box reach Timer1 only.
    connect(SpinEdit1, &NumberBox::valueChanged, this, &TForm62::intervalChanged);
    Timer1.setInterval(10000);
    Timer2.setInterval(10000);
    connect(&Timer1, &QTimer::timeout, this, [this] { printCard(true); });
    connect(&Timer2, &QTimer::timeout, this, [this] { printCard(false); });
    onRouteChosen(TreeView1, [this](int route) { chooseRoute(route); });

    // If opening the connection throws, db_ stays null and the window still appears, which is why
    // the handlers test db_. Once it is open, marks left in the database are cleared, so the
    // window starts with none.
    try {
        db_ = std::make_unique<Db>(appContext().Connection);
        FillRouteTree(TreeView1, *db_, RouteSource::RoutesInUse, appContext().DepartmentCode);
        clearAllMarks(*db_);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Defined here because the header only forward-declares PdfBatch, and destroying the unique_ptr
// array needs the complete type.
TForm62::~TForm62() = default;

// The base class handles the event first. On activation the surrounding MDI frame is maximised
// again; a window with no parent, or with another kind of parent, is left as it is.
bool TForm62::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        if (auto* frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->showMaximized();
    return r;
}

void TForm62::closeEvent(QCloseEvent* e)
{
    // The timers stop before the batches are released, so no later tick can open a new batch in a
    // closing window.
    Timer1.stop();
    Timer2.stop();
    // A run stopped half-way keeps the cards it printed in a finished file.
    for (auto& batch : cardPdf_)
        batch.reset();
    QWidget::closeEvent(e);
    if (auto* main = qobject_cast<TFORM1*>(appContext().MainWindow.data()))
        main->ShowCategoryPanel(4);
}

// Loads the rows of route_ again and, when a position is given, selects the row whose wjbh has
// that value; after a cut that returned 12, it looks for "12". It does not catch UserError, so
// callers run it inside their own try block.
void TForm62::reload(std::optional<int> standOnPosition)
{
    if (!db_ || !route_)
        return;
    // With the grid's signals blocked, the currentRowChanged handler does not run while the rows
    // are replaced, so pastEnd_ has to be reset by hand below.
    const QSignalBlocker block(DBGrid1);
    DBGrid1->setRows(routeRows(*db_, *route_));
    pastEnd_ = false;
    if (standOnPosition)
        DBGrid1->setCurrentRow(DBGrid1->model()->rowWhere(QStringLiteral("wjbh"), QString::number(*standOnPosition)));
}

// Called by the grid model with the text typed into column 3, and returns true only after
// setPosition() has succeeded. Empty text, "3a" or a number too large for int fails toInt() and is
// reported like a database error.
bool TForm62::savePosition(int row, const QString& text)
{
    // The update addresses its record through currentRid(), so an edit of a row other than the
    // current one is refused; it would change the wrong record.
    if (!db_ || row != DBGrid1->currentRow())
        return false;
    bool ok = false;
    const int p = text.toInt(&ok);
    try {
        if (!ok)
            throw UserError(QStringLiteral("机号必须是整数！"));
        setPosition(*db_, DBGrid1->currentRid(), p);
        return true;
    } catch (const UserError& e) {
        warn(e.message(), this);
        return false;
    }
}

// The route's marks are removed before its rows are read, so it opens unmarked. Marks on other
// routes are not touched here.
void TForm62::chooseRoute(int route)
{
    route_ = route;
    if (!db_)
        return;
    try {
        unmarkRoute(*db_, route);
        reload();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm62::toggleCurrent()
{
    if (!db_)
        return;
    try {
        toggleCurrentMark(*db_, *DBGrid1);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The length of the text decides the column: 6 characters search sbbh, 9 search yhbh, and any
// other length does nothing. The text is not trimmed, so a stray space counts. Only the rows
// loaded in the grid are searched, not other routes.
void TForm62::search()
{
    const QString t = Edit1->text();
    const QString column = t.size() == 6 ? QStringLiteral("sbbh") : t.size() == 9 ? QStringLiteral("yhbh") : QString();
    if (column.isEmpty())
        return;
    DBGrid1->setCurrentRow(DBGrid1->model()->rowWhere(column, t));
}

// Remembers the current row's wjbh as one end of the range that markAll() uses. With no current
// row the earlier value stays; both ends start at 0.
void TForm62::rangeStart()
{
    if (DBGrid1->currentRow() >= 0)
        rangeStart_ = DBGrid1->currentValues().value("wjbh").toInt();
}

void TForm62::rangeEnd()
{
    if (DBGrid1->currentRow() >= 0)
        rangeEnd_ = DBGrid1->currentValues().value("wjbh").toInt();
}

void TForm62::markAll()
{
    if (!db_ || !route_)
        return;
    try {
        markRange(*db_, *route_, rangeStart_, rangeEnd_);
        reload();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm62::unmarkAll()
{
    if (!db_ || !route_)
        return;
    try {
        unmarkRoute(*db_, *route_);
        reload();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Empty means there was nothing to report, so the grid and the clerk are left alone. Otherwise the
// returned position is handed to reload(), which keeps the clerk near the place the rows were
// taken from.
void TForm62::cut()
{
    if (!db_ || !route_)
        return;
    try {
        const std::optional<int> last = cutMarkedRows(*db_, *route_, appContext().DepartmentCode);
        if (!last)
            return;
        reload(last);
        info(QStringLiteral("剪切成功！"), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Inserts the waiting rows after the current row of the chosen route. The position is read before
// the try block because reload() replaces the rows it comes from.
void TForm62::paste()
{
    if (!db_ || !route_)
        return;
    const int after = DBGrid1->currentValues().value("wjbh").toInt(); // an empty route starts at position 1
    try {
        pasteWaitingRows(*db_, *route_, after, appContext().DepartmentCode);
        reload();
        info(QStringLiteral("调整成功！"), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The question comes first, and declining it changes nothing. Renumbering by customer number has a
// stronger warning, because it replaces the existing walking order on a route that was not already
// in customer-number order.
void TForm62::renumber(bool byCustomerNo)
{
    const QString question = byCustomerNo ? QStringLiteral("小心，原来不是按用户编号顺序的请不要重整。选择确认重整或取消退出！")
                                          : QStringLiteral("选择确认重整或取消退出！");
    if (!confirm(question, this))
        return;
    if (!db_ || !route_)
        return;
    try {
        renumberRoute(*db_, *route_, byCustomerNo);
        reload();
        info(QStringLiteral("重整成功！"), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm62::showHistory()
{
    if (DBGrid1->currentRow() >= 0)
        openMeterHistory(DBGrid1->currentValues().value("sbbh").toString(), this);
}

// Starts or pauses one side's run. Pausing keeps the current row and the side's open PDF batch, so
// the next click carries on where it stopped. Starting prints nothing at once: the first card
// comes after one full interval.
void TForm62::cardButton(bool front)
{
    QPushButton* b = front ? FrontButton : BackButton;
    QTimer& t = timer(front);
    if (b->text() == QString::fromUtf8(kPrinting)) {
        t.stop();
        b->setText(QString::fromUtf8(kPaused));
    } else {
        // Nothing left to print is said at once, not after a whole interval of "正在打印".
        if (pastEnd_ || DBGrid1->currentRow() < 0 || !db_) {
            info(QStringLiteral("已打印完毕！"), this);
            return;
        }
        // A red interval is refused by name instead of running at the old one.
        if (front && !SpinEdit1->problem().isEmpty()) {
            warn(SpinEdit1->refusal(QStringLiteral("打印时间间隔")), this);
            SpinEdit1->setFocus();
            return;
        }
        t.start();
        b->setText(QString::fromUtf8(kPrinting));
    }
}

// The running state has to be read before stop() clears it. Restarting begins a full new interval:
// changing 10000 to 5000 during a run puts the next card 5 seconds after the change, however long
// the old wait had lasted.
void TForm62::intervalChanged()
{
    // Only a run that was going picks the new interval up; a stopped one stays stopped.
    const bool running = Timer1.isActive();
    Timer1.stop();
    Timer1.setInterval(SpinEdit1->value());
    if (running)
        Timer1.start();
}

// Stops the side's timer, closes its PDF batch if there is one and reports the end. An empty file
// name from finish() leaves the plain message.
void TForm62::endCardRun(bool front)
{
    timer(front).stop();
    QString message = QStringLiteral("已打印完毕！");
    try {
        // The run's cards printed to PDF went into one file; the clerk is told where.
        if (const std::unique_ptr<PdfBatch> batch = std::move(cardPdf_[front ? 0 : 1])) {
            if (const QString file = batch->finish(); !file.isEmpty())
                message += QLatin1Char('\n') + PdfWrittenMessage(file);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    info(message, this);
}

// One tick prints one card. The end is noticed on the tick after the last card: with three rows,
// starting on the first at 10000 ms, the cards come at 10, 20 and 30 seconds and the closing
// message at 40.
void TForm62::printCard(bool front)
{
    QTimer& t = timer(front);
    if (pastEnd_ || DBGrid1->currentRow() < 0 || !db_) {
        endCardRun(front);
        return;
    }
    try {
        // This window leaves the name's font as the template has it.
        Report card = Report::load(front ? QStringLiteral("卡册正面") : QStringLiteral("卡册背面"));
        fillMeterCard(card, meterCardFields(*db_, DBGrid1->currentValues()), false);
        // The batch is created with the first card and kept across ticks, so the cards of one run
        // share it. The Use object covers just this print() call and ends with the block.
        std::unique_ptr<PdfBatch>& batch = cardPdf_[front ? 0 : 1];
        if (!batch)
            batch = std::make_unique<PdfBatch>(front ? QStringLiteral("卡册正面") : QStringLiteral("卡册背面"));
        const PdfBatch::Use use(batch.get());
        card.print();
    } catch (const UserError& e) {
        // A failed card stops the run without moving on, so restarting tries the same row again.
        t.stop();
        warn(e.message(), this);
        return;
    }
    // The row advances only after printing succeeded. On the last row the selection stays put and
    // pastEnd_ is set instead, since currentRow() alone could not tell a printed last row from one
    // still waiting.
    const int next = DBGrid1->currentRow() + 1;
    if (next < DBGrid1->model()->rowCount())
        DBGrid1->setCurrentRow(next);
    else
        pastEnd_ = true;
}

} // namespace ravik
