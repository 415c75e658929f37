/*
 * Runs the counter screen: the clerk searches for bill rows, pays one directly, or gathers several
 * in a basket and pays them together. List queries pass through runList(), which remembers the SQL
 * so reloadList() can repeat it with the same meter selected. Before a payment or a basket entry
 * the row is read again and checked with CheckPayable, since other stations work on the same
 * table. The basket lives in a database table; openBasket() shows its rows and recountBasket() its
 * totals. Both ways of paying need a valid station, which the constructor loads.
 */
#include "charging/windows/counter_window.h"

#include "accounts/customer_search.h"
#include "charging/windows/cash_payment_window.h"
#include "charging/windows/basket_payment_window.h"
#include "charging/windows/payment_cancellation_window.h"
#include "charging/windows/cash_report_window.h"
#include "core/app_context.h"
#include "core/text/number_format.h"
#include "core/db/schema.h"
#include "core/main_window/navigation.h"
#include "core/platform/clock.h"
#include "core/ui/bill_row_changes.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"
#include "printing/windows/reprint_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace {

QToolButton* speedItem(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setMinimumWidth(64);
    return b;
}

// Selection is limited to a single whole row because the code works from the view's current row.
// The row height of 22 set here also enters the fixed height of the basket panel.
QTableView* readOnlyGrid(const char* name, QAbstractItemModel* model, QWidget* parent)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(22);
    return g;
}

} // namespace

// Takes the department once, at creation, and uses it for all later queries of this window. The
// controls and models come first, since the opening queries at the end write into them.
TForm31::TForm31(QWidget* parent)
    : QWidget(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
{
    setObjectName(QStringLiteral("TForm31"));
    setWindowTitle(QStringLiteral("营业收费"));
    setAttribute(Qt::WA_DeleteOnClose); // closing frees it; the main window clears its open flag
    resize(1000, 620);
    const AppContext& ctx = appContext();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    bar->addWidget(new QLabel(QStringLiteral("查询资料："), this));
    search_ = new QComboBox(this);
    search_->setObjectName(QStringLiteral("ComboBox1"));
    search_->setEditable(true);
    // Enter must not add the typed text to the drop-down by itself; its entries come from the
    // search history through fillSearchHistoryList().
    search_->setInsertPolicy(QComboBox::NoInsert);
    search_->setMinimumWidth(200);
    bar->addWidget(search_);
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this, &TForm31::search);
    auto* find = speedItem(QStringLiteral("搜索"), "SpeedItem4", this);
    auto* detail = speedItem(QStringLiteral("明细"), "SpeedItem8", this);
    pay_ = speedItem(QStringLiteral("收费"), "SpeedItem9", this);
    auto* cancel = speedItem(QStringLiteral("注销"), "SpeedItem1", this);
    multi_ = speedItem(QStringLiteral("多户收费"), "SpeedItem2", this);
    auto* report = speedItem(QStringLiteral("明细报表"), "SpeedItem5", this);
    auto* exit = speedItem(QStringLiteral("退出"), "SpeedItem22", this);
    for (QToolButton* b : {find, detail, pay_, cancel, multi_, report, exit})
        bar->addWidget(b);
    bar->addStretch(1);
    connect(find, &QToolButton::clicked, this, &TForm31::search);
    connect(detail, &QToolButton::clicked, this, [this] { openRegistered("TForm999"); });
    connect(pay_, &QToolButton::clicked, this, &TForm31::pay);
    // The dialog is created inside the try block, so an error while it opens is reported like one
    // while it runs. The list is reloaded whatever the outcome, because a cancellation changes the
    // rows shown.
    connect(cancel, &QToolButton::clicked, this, [this] {
        try {
            TForm85 dialog(this, this);
            dialog.exec();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
        reloadList();
        focusSearch();
    });
    connect(multi_, &QToolButton::clicked, this, &TForm31::toggleBasket);
    connect(report, &QToolButton::clicked, this, [this] {
        try {
            TForm101 dialog(this);
            dialog.exec();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
        focusSearch();
    });
    // close() deletes a WA_DeleteOnClose widget later, from the event loop, so the call after it
    // still runs in a living object.
    connect(exit, &QToolButton::clicked, this, [this] {
        close();
        showCategoryPanel(5); // 水费征收
    });

    model_ = new SelectionQueryModel(this);
    // Amounts with their cents; the price and the fee rates, left to the grid, with the decimals
    // they have (at least two), as the invoice prints them.
    for (const char* c : {"SSJE", "ZNJ", "CZF", "AQF", "AQQF", "WSF", "WSQF", "WSCLF", "WSCQF"})
        model_->setColumnPattern(QString::fromLatin1(c), QStringLiteral("0.00"));
    model_->setColumnPattern(QStringLiteral("QFSL"), QStringLiteral("0"));
    grid_ = readOnlyGrid("DBGridEh1", model_, this);
    grid_->setAlternatingRowColors(true); // the 2nd, 4th, ... rows
    QPalette pal = grid_->palette();
    pal.setColor(QPalette::AlternateBase, QColor(217, 236, 255));
    grid_->setPalette(pal);
    layout->addWidget(grid_, 1);
    connect(grid_, &QTableView::doubleClicked, this, &TForm31::showNeighbourhood);
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* history = popup->addAction(QStringLiteral("用户历史资料"));
    history->setObjectName(QStringLiteral("N6"));
    connect(history, &QAction::triggered, this, [this] {
        if (!hasCurrentRow())
            return;
        // The history window takes its meter number from the shared context, so the number must be
        // stored before the window is created.
        appContext().HistoryMeterNo = currentRow().text("SBBH");
        openRegistered("TForm18");
    });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QTableView::customContextMenuRequested, this,
            [this, popup](const QPoint& p) { popup->popup(grid_->viewport()->mapToGlobal(p)); });

    basketPanel_ = new QWidget(this);
    basketPanel_->setObjectName(QStringLiteral("Panel2"));
    auto* basket = new QVBoxLayout(basketPanel_);
    basket->setContentsMargins(0, 0, 0, 0);
    auto* basketBar = new QHBoxLayout;
    basket->addLayout(basketBar);
    add_ = new QPushButton(QStringLiteral("加入"), basketPanel_);
    add_->setObjectName(QStringLiteral("BitBtn1"));
    auto* remove = new QPushButton(QStringLiteral("删除"), basketPanel_);
    remove->setObjectName(QStringLiteral("BitBtn2"));
    auto* hide = new QPushButton(QStringLiteral("隐藏"), basketPanel_);
    hide->setObjectName(QStringLiteral("BitBtn3"));
    count_ = new QLabel(QStringLiteral("0"), basketPanel_);
    count_->setObjectName(QStringLiteral("Label3"));
    sum_ = new QLabel(format00(0), basketPanel_);
    sum_->setObjectName(QStringLiteral("Label5"));
    for (QWidget* w : std::initializer_list<QWidget*>{add_, remove, hide})
        basketBar->addWidget(w);
    basketBar->addSpacing(16);
    basketBar->addWidget(new QLabel(QStringLiteral("户数："), basketPanel_));
    basketBar->addWidget(count_);
    basketBar->addWidget(new QLabel(QStringLiteral("金额："), basketPanel_));
    basketBar->addWidget(sum_);
    basketBar->addStretch(1);
    basketModel_ = new SelectionQueryModel(this);
    basketGrid_ = readOnlyGrid("DBGrid2", basketModel_, basketPanel_);
    basket->addWidget(basketGrid_);
    // Room for the bar, the headings and six rows (a scroll bar under them when the columns run
    // wide): a household of several meters shows whole.
    constexpr int kBasketRows = 6;
    // The headings have no sections yet to measure: a line of text and the header's margins.
    const int headings = std::max(basketGrid_->horizontalHeader()->sizeHint().height(), basketGrid_->fontMetrics().height() + 10);
    // The height is the sum of the button bar, the spacing, the headings, six rows, a horizontal
    // scroll bar and the frame at top and bottom. With rows of 22 pixels the row part is 6 * 22 =
    // 132. A control added to the panel needs its own share here, or the grid shrinks.
    basketPanel_->setFixedHeight(basketBar->sizeHint().height() + basket->spacing() + headings
                                 + kBasketRows * basketGrid_->verticalHeader()->defaultSectionSize()
                                 + basketGrid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                                 + 2 * basketGrid_->frameWidth());
    basketPanel_->hide();
    layout->addWidget(basketPanel_);
    connect(add_, &QPushButton::clicked, this, &TForm31::addToBasket);
    connect(remove, &QPushButton::clicked, this, &TForm31::deleteFromBasket);
    connect(hide, &QPushButton::clicked, this, &TForm31::hideBasket);
    // A click marks the current basket row as chosen by the clerk. deleteFromBasket() insists on
    // that mark, and openBasket() clears it.
    connect(basketGrid_, &QTableView::clicked, this, [this] { basketMoved_ = true; });

    // Creation steps: history, opening month, station state, captions, first cash route, basket.
    fillSearchHistoryList(search_, appContext().SearchHistory);
    // The month in which the window was opened is kept and handed to CheckPayable beside today's
    // date, so a window left open into another month can be told apart.
    openingMonth_ = Clock::instance().today().month();
    station_ = LoadCounterStation(*db_, dept_, ctx.Ini.StationName);
    // Finds the lowest route number with rows of this kind in the department: of routes 3, 5 and 8
    // it takes 3. Without such a route the scalar is invalid and the query below is given 0.
    const QVariant route = db_->scalar(QStringLiteral("select xlbh from sf where skfs=2 and bmdm=:a and xlbh is not null "
                                                      "group by xlbh order by xlbh limit 1"),
                                       {{QStringLiteral(":a"), dept_}});
    runList(QStringLiteral("select * from sf where skfs=2 and bmdm=:a and xlbh=:b order by wjbh, rid"),
            {{QStringLiteral(":a"), dept_}, {QStringLiteral(":b"), route.isValid() ? route.toInt() : 0}});
    if (!station_.valid()) {
        // Without a station the numbers, the journal's station and the basket have no home.
        for (QWidget* w : std::initializer_list<QWidget*>{pay_, multi_, add_})
            w->setEnabled(false);
        // The warning is queued so that it opens after the constructor has returned. A message box
        // at this point would hold up the window before it is shown.
        QMetaObject::invokeMethod(this, [this] { warn(StationNameWarning(), this); }, Qt::QueuedConnection);
    } else {
        // The basket outlives the window; a database without this station's basket gets it now.
        try {
            // The table has to exist before openBasket() selects from it. A failure in either step
            // leaves the window usable for searching and is reported once the event loop runs.
            createMissingTable(*db_, basketTable());
            openBasket();
        } catch (const UserError& e) {
            // The message is copied into the lambda because the exception is gone by the time the
            // queued call runs.
            QMetaObject::invokeMethod(this, [this, m = e.message()] { warn(m, this); }, Qt::QueuedConnection);
        }
    }
    // Queued as well, so the window's construction does not wait for it.
    QMetaObject::invokeMethod(this, [this] { warmUpCustomerSearch(*db_, SearchVariant::Counter, dept_); }, Qt::QueuedConnection);
    // A month-end run meanwhile changed every row: the list and the basket show them as they are now.
    connect(&BillRowChanges::instance(), &BillRowChanges::changed, this, [this] {
        try {
            reloadList();
            if (basketPanel_->isVisible())
                openBasket();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
}

TForm31::~TForm31() = default;

// Runs a list query, shows it and picks the row to select. With keepMeter the row of that meter is
// selected, otherwise the first; for meters A, B, C and keepMeter B that is row 1, and for a meter
// no longer listed row 0. If a meter occurs more than once, the last occurrence wins. An empty
// list selects nothing.
void TForm31::runList(const QString& sql, const Binds& binds, const QString& keepMeter)
{
    // From reloadList() the arguments are these very members, passed by reference. Assigning them
    // to themselves changes nothing, but clearing the members first would lose the query.
    listSql_ = sql;
    listBinds_ = binds;
    QSqlQuery q = db_->query(sql, binds);
    model_->setRows(q);
    const QString* names = appContext().FeeNames.data();
    // The fee captions follow FeeNames with the same indexes as the payment dialog: 0 for WSCLF, 1
    // for WSF and 2 for AQF.
    showColumns(grid_, model_,
                {{"YHBH", "用户编号"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"}, {"YHDZ", "用户地址"},
                 {"SYXD", "上月行度"}, {"BYXD", "本月行度"}, {"SSJE", "实收金额"}, {"SSSL", "实收水量"},
                 {"BYYS", "本月用水"}, {"ZNJ", "违约金"}, {"QFSL", "欠费水量"}, {"SFDJ", "单价"}, {"CZF", "拆装费"},
                 {"ZNYF", "违约月数"}, {"AQFL", names[2] + "率"}, {"AQF", names[2]}, {"AQQF", names[2] + "欠费"},
                 {"WSFL", names[1] + "率"}, {"WSF", names[1]}, {"WSQF", names[1] + "欠费"},
                 {"WSCLFL", names[0] + "率"}, {"WSCLF", names[0]}, {"WSCQF", names[0] + "欠费"},
                 {"KHQC", "开户全称"}, {"SBKJ", "水表口径"}, {"CBRQ", "抄表日期"}, {"YHZH", "银行账号"}});
    int row = model_->rowCount() > 0 ? 0 : -1;
    if (!keepMeter.isEmpty())
        for (int i = 0; i < model_->rowCount(); ++i)
            if (ChargeRow::fromRecord(model_->record(i)).text("SBBH") == keepMeter)
                row = i;
    if (row >= 0)
        grid_->selectRow(row);
}

// Repeats the last list query. The meter is read beforehand, because runList() replaces the rows
// that the current index refers to.
void TForm31::reloadList()
{
    const QString meter = hasCurrentRow() ? currentRow().text("SBBH") : QString();
    runList(listSql_, listBinds_, meter);
}

// Checks the index against the row count as well as for validity, so currentRow() is not asked for
// a record beyond the model.
bool TForm31::hasCurrentRow() const
{
    return grid_->currentIndex().isValid() && grid_->currentIndex().row() < model_->rowCount();
}

// Builds the row from what the list shows, which may be older than the database. Call
// hasCurrentRow() first, as nothing is checked here.
ChargeRow TForm31::currentRow() const
{
    return ChargeRow::fromRecord(model_->record(grid_->currentIndex().row()));
}

// Reads the selected row again by its rid and returns it in its present state, or nothing when it
// no longer exists. If it differs from the listed one, the list is reloaded too. Callers should go
// on with the returned row, not with currentRow(), as the reload may have moved the selection. A
// selected row is required.
std::optional<ChargeRow> TForm31::rereadCurrentRow()
{
    const QSqlRecord shown = model_->record(grid_->currentIndex().row());
    QSqlQuery q = db_->query(QStringLiteral("select * from sf where rid=:r"),
                             {{QStringLiteral(":r"), shown.value(QStringLiteral("rid"))}});
    if (!q.next()) {
        reloadList();
        return std::nullopt;
    }
    const QSqlRecord now = q.record();
    // Fields are compared by name, and the null state separately from the value, so a NULL that
    // has become 0 or an empty text counts as a change.
    bool same = now.count() == shown.count();
    for (int i = 0; same && i < now.count(); ++i)
        same = now.value(i) == shown.value(now.fieldName(i)) && now.isNull(i) == shown.isNull(now.fieldName(i));
    if (!same)
        reloadList(); // the list shows the row's true state
    return ChargeRow::fromRecord(now);
}

void TForm31::focusSearch()
{
    search_->setFocus();
    // With the old text selected, the next customer's number can be typed straight over it.
    search_->lineEdit()->selectAll();
}

void TForm31::search()
{
    const QString text = search_->currentText();
    try {
        // No query comes back when there is nothing to run, and the current list then stays as it
        // is.
        if (const auto q = SearchCustomers(*db_, SearchVariant::Counter, text, dept_, appContext().SearchHistory))
            runList(q->sql, q->binds);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Refilling the history list can disturb the edit line, so the text the clerk typed is put
    // back afterwards.
    fillSearchHistoryList(search_, appContext().SearchHistory);
    search_->setEditText(text);
}

// Replaces the list by the rows around the selected one on its route, and keeps that row selected
// through its meter number.
void TForm31::showNeighbourhood()
{
    if (!hasCurrentRow())
        return;
    // Copied before runList(), which replaces the model the row was read from.
    const ChargeRow r = currentRow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const ListQuery q = routeNeighbourhoodQuery(r.text("XLBH").toInt(), r.text("WJBH").toInt(), dept_);
        runList(q.sql, q.binds, r.text("SBBH"));
    } catch (const UserError& e) {
        // Restored before the warning opens, so the message box does not appear under a wait
        // cursor. The normal path restores it at the end, giving one restore for the one cursor
        // set.
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
}

QString TForm31::goneMessage()
{
    return QStringLiteral("该用户的资料已不存在，请重新查询！");
}

// Pays the selected row: reread, check, dialog, reload. The cursor returns to the search box
// whether the payment was made, refused or failed.
void TForm31::pay()
{
    if (!hasCurrentRow())
        return;
    try {
        // Checked as the row stands now: another station may have paid or cancelled it.
        const std::optional<ChargeRow> row = rereadCurrentRow();
        // An empty text means the row may be paid; otherwise it holds the reason to show. A
        // vanished row is settled first, so CheckPayable is not given an empty optional.
        const QString refusal = !row ? goneMessage()
                                     : CheckPayable(*db_, *row, true, openingMonth_, Clock::instance().today());
        if (!refusal.isEmpty()) {
            warn(refusal, this);
        } else {
            // The dialog receives the row just read and checked, not the one the list showed
            // before.
            TForm33 dialog(this, *row, this);
            dialog.exec();
            // Done after a cancelled dialog too, since the row may have changed while it was open.
            reloadList();
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    focusSearch();
}

// Loads the department's rows from the basket table into the lower grid. The count and sum labels
// are not touched; a caller that changes the basket also needs recountBasket().
void TForm31::openBasket()
{
    QSqlQuery q = db_->query(QStringLiteral("select * from %1 where bmdm=:a order by rid").arg(basketTable()),
                             {{QStringLiteral(":a"), dept_}});
    basketModel_->setRows(q);
    basketModel_->setColumnPattern(QStringLiteral("SSJE"), QStringLiteral("0.00"));
    showColumns(basketGrid_, basketModel_,
                {{"YHBH", "用户编号"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"}, {"BYYS", "本月用水"},
                 {"SSJE", "实收金额"}, {"SYXD", "上月行度"}, {"BYXD", "本月行度"}, {"ZNJ", "违约金"},
                 {"ZNYF", "违约月数"}, {"CZF", "拆装费"}, {"XLBH", "线"}, {"SSSL", "实收水量"}});
    // The new rows have not been clicked yet, so the mark for deletion starts afresh.
    basketMoved_ = false;
}

// The totals are taken from the table rather than from the grid, so they match what is stored.
void TForm31::recountBasket()
{
    const BasketTotals t = CountBasket(*db_, basketTable(), dept_);
    count_->setText(QString::number(t.count));
    sum_->setText(t.sum.format00()); // money the clerk takes: two decimals, as the single payment shows it
}

// Checks the selected row as it now stands and puts it in the basket. The focus moves first, so
// the early returns also leave the clerk in the search box.
void TForm31::addToBasket()
{
    focusSearch();
    if (!hasCurrentRow() || !station_.valid())
        return;
    try {
        const std::optional<ChargeRow> r = rereadCurrentRow();
        const QString refusal = !r ? goneMessage()
                                   : CheckPayable(*db_, *r, false, openingMonth_, Clock::instance().today());
        if (!refusal.isEmpty()) {
            warn(refusal, this);
            return;
        }
        // False means no row was added, so the grid and totals need no refresh.
        if (!AddToBasket(*db_, basketTable(), *r, dept_))
            return;
        openBasket();
        recountBasket();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Removes the clicked basket row, then counts again even if nothing was removed. As openBasket()
// clears the click mark, a second press deletes nothing until another row has been clicked.
void TForm31::deleteFromBasket()
{
    try {
        const int row = basketGrid_->currentIndex().row();
        // A grid may have a current row that nobody chose, so the mark is required along with a
        // row inside the model.
        if (basketMoved_ && row >= 0 && row < basketModel_->rowCount()) {
            DeleteBasketRow(*db_, basketTable(), basketModel_->record(row).value(QStringLiteral("rid")));
            openBasket();
        }
        recountBasket();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// One button with two roles. With the panel hidden it shows it and sets the totals to zero; with
// the panel open it starts the joint payment, provided the displayed sum is above zero.
void TForm31::toggleBasket()
{
    if (basketPanel_->isVisible()) {
        // The sum is read back from its label, and a text that cannot be parsed counts as zero.
        // The decision thus follows what the clerk sees, which recountBasket() updates on adding
        // or deleting.
        if (Money::parse(sum_->text(), Rounding::HalfAwayFromZero).value_or(Money()) > Money()) {
            TForm333 dialog(this, this);
            dialog.exec();
            focusSearch();
        }
        return;
    }
    count_->setText(QStringLiteral("0"));
    sum_->setText(format00(0));
    basketPanel_->show();
    // Keeps the bill list from being squeezed too far once the basket panel takes its fixed
    // height.
    grid_->setMinimumHeight(200);
}

QString TForm31::basketTotalText() const
{
    return sum_->text();
}

// Brings the window up to date after a joint payment: the bill list and basket are read again and
// the totals set to zero. With a zero sum, the next press of 多户收费 opens no payment until the
// basket has been recounted.
void TForm31::basketPaid()
{
    reloadList();
    openBasket();
    count_->setText(QStringLiteral("0"));
    sum_->setText(format00(0));
}

// Hides the panel without emptying the basket table. The next press of 多户收费 shows the panel again
// and starts its labels from zero.
void TForm31::hideBasket()
{
    basketPanel_->hide();
    focusSearch();
}

void TForm31::openRegistered(const char* className)
{
    QWidget* w = createRegisteredWindow(QString::fromLatin1(className), this);
    if (!w)
        return; // not built yet: the button opens nothing
    // The dialog is deleted explicitly after exec(), so closing it must not delete it as well.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->exec();
    else {
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
        return; // a non-dialog frees itself when closed
    }
    delete w;
    // The opened window may have changed the data, so the list is read again, and the basket too
    // when its panel is open.
    reloadList();
    if (basketPanel_->isVisible())
        openBasket();
    focusSearch();
}

void TForm31::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Maximizing applies when the window sits in an MDI area; with another parent the cast gives
    // null and the size is left alone.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->showMaximized();
    focusSearch();
}

} // namespace ravik
