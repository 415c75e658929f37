/*
 * Shows the collection documents of one period in a paged grid and offers sorting, searching,
 * filtering by amount, viewing a document's items and undoing its receipt. The buttons that change
 * the list build a query for period_ and hand it to setList(), which limits it to the shown
 * columns and runs it. Actions on a single document take the grid's current row through
 * currentDocument() and do nothing when that is 0. Choosing another month replaces period_ first,
 * so later queries and actions work on the new period.
 */
#include "collection/windows/collection_query_window.h"

#include "collection/windows/amount_filter_dialog.h"
#include "collection/windows/collection_grid.h"
#include "collection/collection_receipt.h"
#include "collection/windows/document_screen_parts.h"
#include "collection/windows/document_items_window.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/main_window/navigation.h"
#include "core/ui/month_list.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

TForm84::TForm84(QWidget* parent)
    : QWidget(parent)
    , db_(std::make_unique<Db>(appContext().ConnectionCopy))
{
    setObjectName(QStringLiteral("TForm84"));
    setWindowTitle(QStringLiteral("托收查询"));

    auto* bar = new QHBoxLayout;
    // Each entry ties a caption and an object name to a member function; another button needs only
    // another entry.
    const struct { const char* text; const char* name; void (TForm84::*act)(); } buttons[] = {
        {"撤销", "SpeedItem4", &TForm84::undoReceipt},    {"发票", "SpeedItem6", &TForm84::showItems},
        {"单号排序", "SpeedItem1", &TForm84::sortByNumber}, {"日期排序", "SpeedItem5", &TForm84::sortByDate},
        {"金额过滤", "SpeedItem2", &TForm84::filterByAmount}};
    for (const auto& b : buttons) {
        QToolButton* button = speedItem(QString::fromUtf8(b.text), b.name, 54, this);
        // Copied so that the lambda owns it: b refers into an array that is gone when the
        // constructor returns, long before a click.
        auto act = b.act;
        connect(button, &QToolButton::clicked, this, [this, act] { (this->*act)(); });
        bar->addWidget(button);
    }
    bar->addWidget(quitToCollectionPanel(54, this));
    bar->addWidget(new QLabel(QStringLiteral("查询资料："), this));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("ComboEdit1"));
    auto* go = new QToolButton(this);
    go->setText(QStringLiteral("…"));
    bar->addWidget(search_);
    bar->addWidget(go);
    bar->addWidget(new QLabel(QStringLiteral("托收月份："), this));
    periodBox_ = new QComboBox(this);
    periodBox_->setObjectName(QStringLiteral("ComboBox1"));
    bar->addWidget(periodBox_);
    bar->addStretch();

    documents_ = collectionGrid(collectionDocumentColumns(), "DBGridEh2", this);
    auto* all = new QVBoxLayout(this);
    all->addLayout(bar);
    all->addWidget(documents_, 1);
    all->setSpacing(0);

    connect(search_, &QLineEdit::returnPressed, this, &TForm84::search);
    connect(go, &QToolButton::clicked, this, &TForm84::search);

    FillMonthList(periodBox_);
    // If the box's text is no valid period, the month of the login date is used, so period_ holds
    // a value before the first query.
    period_ = CollectionPeriod::fromText(periodBox_->currentText()).value_or(CollectionPeriod::ofDay(loginMonthStart()));
    setList(queryScreenInitialList(*db_, period_, loginMonthStart()));
    // Connected last, so that filling the box above does not trigger periodChanged() and load a
    // list before the first one.
    connect(periodBox_, &QComboBox::currentTextChanged, this, &TForm84::periodChanged);
}

TForm84::~TForm84() = default;

void TForm84::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The size belongs to the widget that holds this one, so that is what gets maximised; a window
    // without a parent keeps its size.
    if (parentWidget())
        parentWidget()->showMaximized();
}

qint64 TForm84::currentDocument() const { return gridRid(documents_, chosenRow(documents_)); }

// The documents of a period can be many: they are read a page at a time, only the columns shown.
void TForm84::setList(PagedListQuery q)
{
    // The select list is built from the grid's own columns, joined as "A, B, C", so a change to
    // the columns changes the query with them.
    QStringList shown;
    for (const BillRowColumn& c : documents_->model()->columns())
        shown << c.column;
    q.select = shown.join(QStringLiteral(", "));
    try {
        documents_->model()->runByPages(*db_, q);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm84::periodChanged()
{
    const auto p = CollectionPeriod::fromText(periodBox_->currentText());
    // A text that is no period leaves both period_ and the list alone, which keeps the two in
    // step.
    if (!p)
        return;
    period_ = *p;
    setList(queryScreenPeriodList(*db_, period_, false));
}

// The two sort buttons differ only in the last argument. Both build the period's list anew, so a
// search or an amount filter ends here.
void TForm84::sortByNumber() { setList(queryScreenPeriodList(*db_, period_, true)); }
void TForm84::sortByDate() { setList(queryScreenPeriodList(*db_, period_, false)); }
void TForm84::search() { setList(documentSearch(period_, search_->text())); }

void TForm84::filterByAmount()
{
    TForm1299 d(this);
    if (d.exec() == QDialog::Accepted)
        setList(queryScreenAmountFilter(*db_, period_, d.from(), d.to()));
}

void TForm84::showItems()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    try {
        // The dialog's constructor is inside the try block as well, so an error raised while it is
        // being built is reported like one from its use.
        TForm1266 d(period_, rid, this);
        d.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm84::undoReceipt()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    if (!confirm(QStringLiteral("选择确认立即撤销或取消退出！"), this))
        return;
    try {
        // The row's date is emptied only after this call has returned; if it throws, the grid
        // keeps the old date.
        UndoReceipt(*db_, period_, rid);
        // The list is not reloaded; the row shows an empty receipt date.
        documents_->model()->setValue(chosenRow(documents_), QStringLiteral("HDRQ"), QVariant());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
