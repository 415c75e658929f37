/*
 * Drives the receipt screen: a paged list of a period's collection documents on the left and, on
 * request, the items of the clicked document on the right. The list query is kept in list_, so the
 * grid can be read again with the same filter after a dialog has changed documents. A click loads
 * the items, a double click toggles a mark stored in the database, and the status bar shows totals
 * of the marked and of the unreturned documents. Most buttons open a dialog through runDialog(),
 * which turns a UserError into a warning. Nearly all queries depend on period_, which must be set
 * before they are built.
 */
#include "collection/windows/collection_receipt_window.h"

#include "collection/windows/amount_filter_dialog.h"
#include "collection/windows/collection_grid.h"
#include "collection/collection_receipt.h"
#include "collection/windows/document_screen_parts.h"
#include "collection/windows/document_receipt_window.h"
#include "collection/windows/multi_document_receipt_window.h"
#include "collection/windows/document_split_window.h"
#include "collection/windows/collection_adding_window.h"
#include "collection/windows/document_edit_window.h"
#include "collection/windows/coop_send_window.h"
#include "collection/windows/coop_return_window.h"
#include "collection/windows/find_text_window.h"
#include "collection/windows/bank_change_window.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/export/xls_export.h"
#include "core/main_window/navigation.h"
#include "core/platform/program_folder.h"
#include "core/ui/month_list.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/ui/query_table.h"
#include "core/ui/window_registry.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace {

QList<BillRowColumn> itemColumns()
{
    QList<BillRowColumn> c = {
        collectionColumn("wydh", "委邮编号", 80),  collectionColumn("SFRQ", "委邮日期", 65),  collectionColumn("SBBH", "水表编号", 55),
        collectionColumn("SSJE", "实收金额", 65, true), collectionColumn("YHMC", "用户名称", 145), collectionColumn("KHQC", "开户全称", 120),
        collectionColumn("ZRYH", "转入银行", 50),  collectionColumn("KHYH", "开户银行", 50),  collectionColumn("YHZH", "银行账号", 180),
        collectionColumn("YHDZ", "用户地址", 135), collectionColumn("SSSL", "实收水量", 53),  collectionColumn("HDRQ", "回单日期", 65),
        collectionColumn("BMDM", "部门", 40)};
    // The footer counts the items and sums their amounts and volumes.
    c[2].footer = BillRowColumn::Footer::Count;
    // These indexes count the list above from 0: 2 is SBBH, 3 is SSJE and 10 is SSSL. A column
    // inserted before one of them moves the footers to the wrong fields unless the numbers are
    // changed too.
    c[3].footer = BillRowColumn::Footer::Sum;
    c[3].footerPattern = BillRowColumn::Pattern::Cents;
    c[10].footer = BillRowColumn::Footer::Sum;
    c[10].footerPattern = BillRowColumn::Pattern::Whole;
    return c;
}

// The headings of the item worksheet's columns.
const char* const kSheetHeadings[] = {"水表编号", "用户名称", "用户地址", "本月行度", "上月行度", "本月水量", "实收用水", "账号"};

// The listed items as the worksheet's rows, every value a text.
class ItemSheet : public RowSource {
public:
    // The object is a cursor over rows held in memory: at_ is the current row, and value() and
    // text() may be called only while first() or next() has last returned true, because they index
    // without a check.
    explicit ItemSheet(QList<QStringList> rows) : rows_(std::move(rows)) {}
    // This count has to equal the number of headings in kSheetHeadings and the length of each row,
    // as both are indexed by field number.
    int fieldCount() const override { return 8; }
    QString fieldName(int f) const override { return QString::fromUtf8(kSheetHeadings[f]); }
    FieldKind fieldKind(int) const override { return FieldKind::Text; }
    bool first() override { at_ = 0; return !rows_.isEmpty(); }
    // Steps first and tests afterwards. With two rows, first() stands on 0, next() moves to 1 and
    // returns true, and the following next() moves to 2 and returns false.
    bool next() override { return ++at_ < rows_.size(); }
    QVariant value(int f) const override { return rows_[at_][f]; }
    QString text(int f) const override { return rows_[at_][f]; }

private:
    QList<QStringList> rows_;
    int at_ = 0;
};

} // namespace

TForm83::TForm83(QWidget* parent)
    : QWidget(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm83"));
    setWindowTitle(QStringLiteral("托收回单输入"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("托收月份："), this));
    periodBox_ = new QComboBox(this);
    periodBox_->setObjectName(QStringLiteral("ComboBox1"));
    bar->addWidget(periodBox_);
    const struct { const char* text; const char* name; void (TForm83::*act)(); } buttons[] = {
        {"回单", "SpeedItem4", &TForm83::receiveCurrent},   {"选回", "SpeedItem6", &TForm83::receiveMarked},
        {"拆单", "SpeedItem5", &TForm83::splitCurrent},     {"删除", "SpeedItem9", &TForm83::deleteCurrent},
        {"修改", "SpeedItem7", &TForm83::editCurrent},      {"增加", "SpeedItem8", &TForm83::addCollection},
        {"过滤", "SpeedItem1", &TForm83::checkDocuments},   {"筛选", "SpeedItem2", &TForm83::filterByAmount},
        {"查找", "SpeedItem3", &TForm83::searchDocuments},  {"制盘", "SpeedItem10", &TForm83::sendCoopFile},
        {"返回", "SpeedItem11", &TForm83::postCoopReturn},  {"导出EX", "SpeedItem12", &TForm83::exportItems},
    };
    for (const auto& b : buttons) {
        QToolButton* button = speedItem(QString::fromUtf8(b.text), b.name, 45, this);
        // The lambda keeps its own copy, because the array b refers to ends with the constructor.
        auto act = b.act;
        connect(button, &QToolButton::clicked, this, [this, act] { (this->*act)(); });
        bar->addWidget(button);
    }
    bar->addWidget(quitToCollectionPanel(45, this));
    bar->addStretch();

    documentPanel_ = new QWidget(this);
    // Even rows carry a light blue stripe; a marked document is lime over it.
    documents_ = collectionGrid(collectionDocumentColumns(), "DBGridEh2", documentPanel_);
    documents_->model()->setStriped(true);
    documents_->model()->setRowColour(limeWhenMarked);
    auto* dl = new QVBoxLayout(documentPanel_);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(0);
    dl->addWidget(documents_, 1);

    itemPanel_ = new QWidget(this);
    items_ = collectionGrid(itemColumns(), "DBGridEh1", itemPanel_);
    items_->model()->setStriped(true);
    auto* il = new QVBoxLayout(itemPanel_);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(0);
    il->addWidget(items_, 1);
    items_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    // The number tells changeItemBank() which bank field is meant: 1 for the bank transferred to,
    // 2 for the bank of the account.
    connect(menu->addAction(QStringLiteral("更改转入行")), &QAction::triggered, this, [this] { changeItemBank(1); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("更改开户行")), &QAction::triggered, this, [this] { changeItemBank(2); });
    connect(items_->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(items_->view()->viewport()->mapToGlobal(at)); });

    strip_ = new QToolButton(this);
    strip_->setObjectName(QStringLiteral("Panel3"));
    strip_->setFixedWidth(14);
    strip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(strip_, &QToolButton::clicked, this, [this] { setItemPanelShown(!itemPanelShown()); });

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(documentPanel_, 1);
    body->addWidget(strip_);
    body->addWidget(itemPanel_, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    // The amounts are money from the start: "0.00" before anything is marked.
    const char* texts[10] = {"", "已选委邮单数：", "0", "选定总额", "0.00", "所有未回笔数：", "", "所有未回金额：", "", ""};
    // The code addresses the labels by position: 2 and 4 are the count and amount of marked
    // documents, 6 and 8 those of the unreturned ones. A new panel placed between them would shift
    // these numbers.
    for (int i = 0; i < 10; ++i) {
        auto* l = new QLabel(QString::fromUtf8(texts[i]), status);
        l->setMinimumWidth(i == 0 || i == 9 ? 10 : 80);
        status->addWidget(l);
        panels_ << l;
    }

    auto* all = new QVBoxLayout(this);
    all->addLayout(bar);
    all->addLayout(body, 1);
    all->addWidget(status);

    connect(documents_, &BillRowGrid::clicked, this, [this](int row, int) { documentClicked(row); });
    connect(documents_->view(), &QTableView::doubleClicked, this,
            [this](const QModelIndex& at) { documentDoubleClicked(at.row()); });

    FillMonthList(periodBox_);
    // The period has to stand before the totals and the list below, since both are queried for it.
    // A text that is no period falls back to the login month.
    period_ = CollectionPeriod::fromText(periodBox_->currentText()).value_or(CollectionPeriod::ofDay(loginMonthStart()));
    showMarkedTotals(true);
    setList(receiptScreenInitialList(*db_, period_, loginMonthStart()));
    // Can only run once the main layout is complete, because it looks the body up by its place in
    // that layout.
    setItemPanelShown(false);
    // Connected after the box has been filled, so that filling it does not load lists of its own.
    connect(periodBox_, &QComboBox::currentTextChanged, this, [this] { periodChanged(); });
}

TForm83::~TForm83() = default;

void TForm83::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (parentWidget())
        parentWidget()->showMaximized();
}

QString TForm83::periodText() const { return periodBox_->currentText(); }

QString TForm83::statusText(int panel) const { return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString(); }

QTableWidget* TForm83::documentFooter() const { return documents_->footer(); }

qint64 TForm83::currentDocument() const { return gridRid(documents_, chosenRow(documents_)); }
qint64 TForm83::currentItem() const { return gridRid(items_, chosenRow(items_)); }

// Asks for the hidden flag and not for visibility: isVisible() is also false while the whole
// window is not on screen, which would make an open panel look closed.
bool TForm83::itemPanelShown() const { return !itemPanel_->isHidden(); }

void TForm83::setItemPanelShown(bool shown)
{
    itemPanel_->setVisible(shown);
    // Entry 1 of the main layout is the body, after the button bar at 0 and before the status bar
    // at 2. Adding a row above the body breaks this cast.
    auto* body = static_cast<QHBoxLayout*>(layout()->itemAt(1)->layout());
    if (shown) {
        // A fixed width sets the minimum and the maximum to 400, so the items get the remaining
        // space. The other branch has to lift both limits before the list can stretch again.
        documentPanel_->setFixedWidth(400);
        body->setStretchFactor(documentPanel_, 0);
        strip_->setArrowType(Qt::RightArrow); // hides the panel
    } else {
        documentPanel_->setMinimumWidth(0);
        documentPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
        body->setStretchFactor(documentPanel_, 1);
        strip_->setArrowType(Qt::LeftArrow); // shows the panel
    }
    // Applies the new sizes at once instead of at the next layout event.
    layout()->activate();
}

// The documents of a period can be many: they are read a page at a time, the columns shown and
// the mark that colours a row.
void TForm83::setList(PagedListQuery q)
{
    QStringList shown;
    for (const BillRowColumn& c : documents_->model()->columns())
        shown << c.column;
    // SELE is not a visible column, but limeWhenMarked needs it to colour the row, so it is added
    // to the select list by hand.
    shown << QStringLiteral("SELE");
    q.select = shown.join(QStringLiteral(", "));
    // Kept because reloads repeat this query and checkDocuments() walks through the same list.
    list_ = std::move(q);
    reloadDocuments();
}

void TForm83::readList()
{
    // Leaves a UserError to the caller and does not touch the status bar; reloadDocuments() adds
    // both the warning and the counts.
    documents_->model()->runByPages(*db_, list_);
}

void TForm83::reloadDocuments()
{
    try {
        readList();
        // The counts of what is still out follow every receipt, split and deletion.
        const Totals out = unreturnedDocumentTotals(*db_, period_);
        panels_[6]->setText(out.count);
        panels_[8]->setText(out.amount);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Makes a row of the list current, reading on to it; the last row when the list is shorter now.
void TForm83::showRow(int row)
{
    BillRowModel* m = documents_->model();
    // If row 7 was the last and has been deleted, the list ends at row 6: reaching 7 fails, and 7
    // rows minus 1 gives 6. An empty list gives -1.
    if (row < 0 || !m->reachRow(row))
        row = m->rowCount() - 1;
    documents_->setCurrentRow(row);
}

void TForm83::showMarkedTotals(bool reset)
{
    // The query may answer with empty texts, and those are not written to the panels. With reset
    // the panels then read 0 and 0.00; without it they keep the figures they had.
    if (reset) {
        panels_[2]->setText(QStringLiteral("0"));
        panels_[4]->setText(QStringLiteral("0.00"));
    }
    const Totals t = markedDocumentTotals(*db_, period_);
    if (!t.count.isEmpty())
        panels_[2]->setText(t.count);
    if (!t.amount.isEmpty())
        panels_[4]->setText(t.amount);
}

void TForm83::periodChanged()
{
    const auto p = CollectionPeriod::fromText(periodBox_->currentText());
    if (!p)
        return;
    period_ = *p;
    // The totals have a try block of their own, so a failure there is reported and the list of the
    // new period is still loaded.
    try {
        showMarkedTotals(false);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    setList(receiptScreenPeriodList(*db_, period_));
}

void TForm83::documentClicked(int row)
{
    const qint64 rid = gridRid(documents_, row);
    if (!rid)
        return;
    try {
        // A table name cannot be a bound value, so the period's table is put into the text, while
        // the rid is bound.
        QSqlQuery q = db_->query(QStringLiteral("select WYDH, YHZH from %1 where rid = :r").arg(period_.documents()), {{":r", rid}});
        if (!q.next())
            return;
        // Both values have to be read before finish(), which ends the result set; after that the
        // connection is free for the item query.
        const ListQuery items = documentAndAccountItems(period_, q.value(0).toString(), q.value(1).toString());
        q.finish();
        items_->model()->run(*db_, items);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm83::documentDoubleClicked(int row)
{
    const qint64 rid = gridRid(documents_, row);
    if (!rid)
        return;
    try {
        documents_->model()->setValue(row, QStringLiteral("sele"), toggleDocumentMark(*db_, period_, rid));
        // Resets first, so that taking off the last mark brings the figures back to zero even if
        // the query has no totals to give.
        showMarkedTotals(true);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

namespace {
// Builds the dialog from the arguments with the parent placed last: runDialog<TForm100>(this,
// period_, rid) constructs TForm100(period_, rid, this). Construction and exec() share the try
// block, so an error while loading is reported too. The caller then gets Rejected, the same as for
// a cancelled dialog.
template <class Dialog, class... Args>
int runDialog(QWidget* parent, Args&&... args)
{
    try {
        Dialog d(std::forward<Args>(args)..., parent);
        return d.exec();
    } catch (const UserError& e) {
        warn(e.message(), parent);
        return QDialog::Rejected;
    }
}
} // namespace

void TForm83::receiveCurrent()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    runDialog<TForm100>(this, period_, rid);
    // Read again whatever the dialog returned, so changes made before it was closed show in any
    // case.
    reloadDocuments();
}

void TForm83::receiveMarked()
{
    // Needs no chosen row: the work is on the marked documents, so a current document of 0 is
    // passed on as it is, together with the marked amount as the status bar shows it.
    runDialog<TForm1007>(this, period_, currentDocument(), panels_[4]->text());
    reloadDocuments();
}

void TForm83::splitCurrent()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    runDialog<TForm126>(this, period_, rid);
    reloadDocuments();
}

void TForm83::deleteCurrent()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    if (!confirm(QStringLiteral("选择确认立即删除或取消退出！"), this))
        return;
    try {
        // The position has to be taken before the list is read again, as a reload gives the grid
        // new rows. The document after the deleted one moves up to this same position.
        const int row = chosenRow(documents_);
        deleteCollectionDocument(*db_, period_, rid);
        // The list is read again without the document, on the row that followed it; the status
        // bar keeps its counts.
        readList();
        showRow(row);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm83::editCurrent()
{
    const qint64 rid = currentDocument();
    if (!rid)
        return;
    const int row = chosenRow(documents_);
    // A cancelled or failed dialog leaves the list unread, so the clerk keeps the place and the
    // pages already loaded.
    if (runDialog<TForm234>(this, period_, rid) == QDialog::Accepted) {
        // The edited row shows its new values at once.
        reloadDocuments();
        showRow(row);
    }
}

void TForm83::addCollection() { runDialog<TForm199>(this, period_); }

void TForm83::checkDocuments()
{
    try {
        // The check gets list_, the query behind the grid, so the row number it returns fits the
        // order on screen. showRow() can then read on to a row whose page is not loaded yet.
        const std::optional<InconsistentDocument> bad =
            firstInconsistentDocument(*db_, period_, list_, std::max<qint64>(0, currentDocument()));
        if (bad) {
            showRow(bad->row);
            warn(bad->number + QStringLiteral("委邮单不合理！"), this);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    info(QStringLiteral("过滤完毕！"), this);
}

void TForm83::filterByAmount()
{
    TForm129 d(this);
    if (d.exec() != QDialog::Accepted)
        return;
    setList(receiptScreenAmountFilter(*db_, period_, loginMonthStart(), d.from(), d.to()));
}

void TForm83::searchDocuments()
{
    // The text outlives the block so that the dialog is gone before the search starts. The
    // dialog's result is not looked at: a text that is not empty is what starts a search.
    QString text;
    {
        TForm342 d(this);
        d.exec();
        text = d.text();
    }
    if (!text.isEmpty())
        setList(documentSearch(period_, text));
}

void TForm83::sendCoopFile() { runDialog<TForm311101>(this); }

void TForm83::postCoopReturn() { runDialog<TForm311201>(this, period_); }

void TForm83::exportItems()
{
    if (items_->model()->rowCount() == 0) {
        warn(QStringLiteral("无记录！"), this);
        return;
    }
    try {
        // The rids are gathered in grid order, and the sheet is queried from them instead of being
        // copied from the cells, since it holds fields the grid does not show, such as the
        // readings.
        QList<qint64> listed;
        for (int r = 0; r < items_->model()->rowCount(); ++r)
            listed << gridRid(items_, r);
        const QList<QStringList> sheet = receiptItemSheet(*db_, period_, listed);
        // The name is fixed, so each export goes to the same path in the txt folder.
        const QString file = writableFolder(QStringLiteral("txt")) + QStringLiteral("/托收明细.xls");
        ItemSheet rows(sheet);
        SheetLayout layout;
        // Each pair is a column index and its width. The columns 3 to 5, the two readings and the
        // volume, are given no width here.
        layout.columnWidths = {{0, 16}, {1, 10}, {2, 20}, {6, 10}, {7, 30}, {8, 10}};
        layout.rowHeights = {{0, 20}};
        ExportDataSetToXls(file, true, rows, layout);
        openFileOrSayWhere(file, this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm83::changeItemBank(int mode)
{
    bankFieldMode_ = mode;
    const qint64 item = currentItem();
    if (!item)
        return; // no document clicked yet: nothing to change
    runDialog<TKHYHForm>(this, period_, item, bankFieldMode_);
    const int row = chosenRow(items_);
    // Repeats the click on the document to load its items again with the changed bank. This
    // replaces the rows, so the item's position was saved just before.
    documentClicked(chosenRow(documents_));
    // Holds the position inside the new list: if row 4 was current and three items are left, the
    // smaller of 4 and 2 puts the clerk on the last one.
    items_->setCurrentRow(std::min(row, items_->model()->rowCount() - 1));
}

} // namespace ravik
