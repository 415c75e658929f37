#include "core/ui/code_list_page.h"

#include "core/db/db.h"
#include "core/text/money.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

CodeListPage::CodeListPage(Db& db, const QString& table, const QString& listSql, const QList<ListColumn>& columns,
                           Options options, QWidget* parent)
    : QWidget(parent)
    , db_(db)
    , table_(table)
    , listSql_(listSql)
    , columns_(columns)
{
    setObjectName(QStringLiteral("Page_") + table);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->horizontalHeader()->setDefaultSectionSize(110);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnCount(int(columns_.size()));
    QStringList titles;
    for (const ListColumn& c : columns_)
        titles << c.title;
    grid_->setHorizontalHeaderLabels(titles);

    buttons_ = new QHBoxLayout;
    auto make = [this](const QString& caption, const QString& name, std::function<void()>* handler) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons_->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, handler] { run(*handler); });
        return b;
    };
    make(QStringLiteral("新增"), QStringLiteral("AddButton"), &onAdd);
    make(QStringLiteral("编辑"), QStringLiteral("EditButton"), &onEdit);
    make(QStringLiteral("删除"), QStringLiteral("DeleteButton"), &onDelete);
    if (options.printable)
        make(QStringLiteral("打印"), QStringLiteral("PrintButton"), &onPrint);
    buttons_->addStretch();
    exit_ = make(QStringLiteral("退出"), QStringLiteral("ExitButton"), &onExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons_);
    layout->addWidget(grid_);

    onDelete = [this] { deleteCurrent(); };
    if (options.doubleClickEdits)
        connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { run(onEdit); });
}

void CodeListPage::run(const std::function<void()>& handler)
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

QPushButton* CodeListPage::button(const QString& caption) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

QPushButton* CodeListPage::addButton(const QString& caption, const QString& objectName, std::function<void()> handler)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    buttons_->insertWidget(buttons_->indexOf(exit_) - 1, b); // before the stretch and "退出"
    connect(b, &QPushButton::clicked, this, [this, h = std::move(handler)] { run(h); });
    return b;
}

void CodeListPage::setColumnTitle(int index, const QString& title)
{
    if (index < 0 || index >= columns_.size())
        return;
    columns_[index].title = title;
    grid_->setHorizontalHeaderItem(index, new QTableWidgetItem(title));
}

void CodeListPage::reload()
{
    rows_.clear();
    grid_->setRowCount(0);
    rows_ = readRecords(db_, listSql_, listBinds_);
    grid_->setRowCount(int(rows_.size()));
    for (int i = 0; i < rows_.size(); ++i)
        showRow(i);
    if (!rows_.isEmpty())
        setCurrentIndex(0);
}

void CodeListPage::showRow(int index)
{
    const QVariantMap& row = rows_[index];
    for (int c = 0; c < columns_.size(); ++c) {
        const QVariant v = row.value(columns_[c].column.toLower());
        const bool money = columns_[c].money && !v.isNull() && v.isValid();
        auto* item = new QTableWidgetItem(money ? Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).format00() : valueText(v));
        if (money)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(index, c, item);
    }
}

int CodeListPage::currentIndex() const
{
    if (rows_.isEmpty())
        return -1;
    const int r = grid_->currentRow();
    return r >= 0 && r < rows_.size() ? r : 0;
}

QVariantMap CodeListPage::currentRow() const
{
    const int i = currentIndex();
    return i < 0 ? QVariantMap() : rows_[i];
}

qint64 CodeListPage::currentRid() const
{
    const int i = currentIndex();
    return i < 0 ? 0 : rows_[i].value(QStringLiteral("rid")).toLongLong();
}

void CodeListPage::setCurrentIndex(int index)
{
    if (index >= 0 && index < rows_.size())
        grid_->setCurrentCell(index, 0);
}

void CodeListPage::appendRow(qint64 rid)
{
    const QVariantMap row = readRecord(db_, table_, rid);
    if (row.isEmpty())
        return;
    rows_ << row;
    grid_->setRowCount(int(rows_.size()));
    showRow(int(rows_.size()) - 1);
    setCurrentIndex(int(rows_.size()) - 1);
}

void CodeListPage::refreshRow(qint64 rid)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].value(QStringLiteral("rid")).toLongLong() == rid) {
            const QVariantMap row = readRecord(db_, table_, rid);
            if (row.isEmpty()) {
                removeRow(rid);
                return;
            }
            rows_[i] = row;
            showRow(i);
            return;
        }
}

void CodeListPage::removeRow(qint64 rid)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].value(QStringLiteral("rid")).toLongLong() == rid) {
            rows_.removeAt(i);
            grid_->removeRow(i);
            return;
        }
}

void CodeListPage::deleteCurrent()
{
    if (!confirm(QStringLiteral("选择确认立即删除或取消退出！"), this))
        return;
    const qint64 rid = currentRid();
    if (!rid)
        return; // an empty list: nothing to delete
    deleteRecord(db_, table_, rid);
    removeRow(rid);
}

} // namespace ravik
