/*
 * Builds the common frame of a bill-row list window and runs the lists shown in it. The default
 * list, a search and the route neighbourhood each arrive as a ListQuery and go through runList,
 * which fills the grid model over the window's own Db and selects the first row. The menu actions
 * then work on the row that is current in the grid. The constructor makes the toolbar and an empty
 * PopupMenu1; a derived class adds its buttons with addButton, calls finishToolbar after the last
 * one and fills the menu.
 */
#include "accounts/windows/customer_list_window.h"

#include "accounts/customer_prints.h"
#include "core/app_context.h"
#include "core/main_window/navigation.h"
#include "core/platform/program_folder.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"
#include "core/util/user_error.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

CustomerListWindow::CustomerListWindow(SearchVariant variant, QList<BillRowColumn> columns, const QString& searchLabel,
                                       QWidget* parent)
    : QWidget(parent), variant_(variant)
{
    db_ = std::make_unique<Db>(appContext().Connection);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setAutoFillBackground(true);
    const QString picture = programPath(QStringLiteral("ico/backbmp.bmp"));
    if (QFile::exists(picture)) {
        QPalette p = Panel1->palette();
        // A child widget paints its Window brush only with autoFillBackground on, as set above.
        // Without the picture file the panel keeps its ordinary palette.
        p.setBrush(QPalette::Window, QBrush(QPixmap(picture)));
        Panel1->setPalette(p);
    }
    toolbar_ = new QHBoxLayout(Panel1);
    toolbar_->setContentsMargins(6, 4, 6, 4);
    auto* label = new QLabel(searchLabel, Panel1);
    label->setObjectName(QStringLiteral("Label1"));
    toolbar_->addWidget(label);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text as an item; the items come
    // from SearchHistory through fillSearchHistoryList instead.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(180);
    toolbar_->addWidget(ComboBox1);
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (hourglass_)
            ComboBox1->setCursor(Qt::WaitCursor);
        search();
        ComboBox1->unsetCursor();
    });

    grid_ = new BillRowGrid(std::move(columns), this);
    grid_->model()->setStriped(true);
    if (variant_ == SearchVariant::Maintenance)
        grid_->setFrozenColumns(4);
    connect(grid_, &BillRowGrid::doubleClicked, this, &CustomerListWindow::showRouteNeighbours);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(grid_->view()->viewport()->mapToGlobal(at)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(grid_, 1);

    runList(defaultCustomerList(*db_, appContext().DepartmentCode));
    fillSearchHistoryList(ComboBox1, appContext().SearchHistory);
    // Queued, so it runs on this same thread once the event loop is reached, after the derived
    // constructor has finished. With this as context object the call is dropped if the window is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { warmUpCustomerSearch(*db_, variant_, appContext().DepartmentCode); }, Qt::QueuedConnection);
}

CustomerListWindow::~CustomerListWindow() = default;

QPushButton* CustomerListWindow::addButton(const QString& caption, const char* name)
{
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // With TabFocus a mouse click on a button leaves the keyboard focus where it was, normally in
    // the search box.
    b->setFocusPolicy(Qt::TabFocus);
    toolbar_->addWidget(b);
    return b;
}

void CustomerListWindow::finishToolbar()
{
    // The stretch takes the spare width and keeps the buttons to the left; a button added after it
    // would land at the right edge.
    toolbar_->addStretch(1);
}

bool CustomerListWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
        // Activation brings the search box the focus and the window to full size.
        ComboBox1->setFocus();
        // Only activation maximises, not a plain Show. The cast gives null when the window does
        // not sit in an MDI subwindow, and then nothing is resized.
        if (e->type() == QEvent::WindowActivate)
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !sub->isMaximized())
                sub->showMaximized();
    }
    return QWidget::event(e);
}

bool CustomerListWindow::runList(const ListQuery& query)
{
    try {
        // A route lists thousands of rows: the count and the footer at once, the shown columns
        // as the rows come into view.
        grid_->model()->runByKeys(*db_, query, QStringLiteral("sf"));
        grid_->setCurrentRow(0);
        return true;
    } catch (const UserError& e) {
        // The false result tells a caller that the new rows did not arrive, so showRouteNeighbours
        // does not look for its meter in the old list.
        warn(e.message(), this);
        return false;
    }
}

void CustomerListWindow::search()
{
    // The text is copied before the history list is refilled below, because refilling works on the
    // same combo box.
    const QString text = ComboBox1->currentText();
    const auto query = SearchCustomers(*db_, variant_, text, appContext().DepartmentCode, appContext().SearchHistory);
    if (!text.isEmpty())
        fillSearchHistoryList(ComboBox1, appContext().SearchHistory);
    // Without a query the list stays as it is, although the history has been refreshed already.
    if (query)
        runList(*query);
}

void CustomerListWindow::showRouteNeighbours()
{
    const QVariantMap row = currentRow();
    if (row.isEmpty())
        return;
    // The meter number has to be kept now, since runList replaces the rows and selects row 0. If
    // the meter then stands at index 7 of the neighbourhood, the loop moves the selection from 0
    // to 7; without a match the first row stays current, and with duplicates the first one wins.
    const QString meter = row.value("sbbh").toString();
    if (!runList(routeNeighbourhoodQuery(row.value("xlbh").toInt(), row.value("wjbh").toInt(), appContext().DepartmentCode)))
        return;
    for (int i = 0; i < grid_->model()->rowCount(); ++i)
        if (grid_->model()->values(i).value("sbbh").toString() == meter) {
            grid_->setCurrentRow(i);
            break;
        }
}

void CustomerListWindow::openHistory()
{
    openMeterHistory(currentRow().value("sbbh").toString(), this);
}

void CustomerListWindow::printReceipt()
{
    const QVariantMap row = currentRow();
    if (row.isEmpty())
        return;
    try {
        PrintPaymentReceipt(*db_, row, appContext().DepartmentCode, appContext().OperatorCode, this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void CustomerListWindow::printCard(bool front)
{
    const QVariantMap row = currentRow();
    if (row.isEmpty())
        return;
    try {
        PrintMeterCard(*db_, row, front ? CardSide::Front : CardSide::Back);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void CustomerListWindow::openModal(const QString& className)
{
    openRegisteredModal(className, this);
}

void CustomerListWindow::exitWindow()
{
    close();
    showCategoryPanel(3); // the customer panel, which holds this window's button
}

} // namespace ravik
