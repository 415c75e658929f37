/*
 * Lists the items of one document in a grid where a click toggles a row's mark, with totals in a
 * status bar below. At opening the totals cover all items; after a toggle showTotals(true)
 * recounts the marked ones only. Deleting and editing both work on the chosen row through its rid,
 * and reload() runs the item query again after an accepted edit.
 */
#include "collection/windows/document_items_edit_window.h"

#include "collection/collection_editing.h"
#include "collection/windows/collection_grid.h"
#include "collection/collection_split.h"
#include "collection/windows/item_edit_window.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ravik {

TForm1261::TForm1261(const CollectionPeriod& period, const QString& document, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , document_(document)
    , db_(std::make_unique<Db>(appContext().ConnectionCopy))
{
    setObjectName(QStringLiteral("TForm1261"));
    setWindowTitle(QStringLiteral("发票修改"));
    resize(860, 440);
    grid_ = collectionGrid({collectionColumn("KHQC", "开户全称", 150), collectionColumn("KHYH", "开户银行", 52),
                            collectionColumn("YHZH", "用户账号", 120), collectionColumn("SSJE", "收费金额", 60, true),
                            collectionColumn("WYdh", "委邮编号", 80), collectionColumn("SBBH", "水表编号", 55),
                            collectionColumn("sssl", "用水水量", 55), collectionColumn("skfs", "收费方式", 55),
                            collectionColumn("BYSF", "本月水费", 75, true)},
                           "RxDBGrid1", this);
    grid_->model()->setRowColour(limeWhenMarked);
    connect(grid_, &BillRowGrid::clicked, this, [this](int row, int) { toggleRow(row); });
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // Captions sit at odd indexes and their values at the even index that follows; showTotals()
    // writes by these fixed positions, so a new panel in between would shift them.
    const char* texts[15] = {"", "已选票数：", "0", "应收水量：", "0", "选定总额：", "0", "本月水费：", "0",
                             "污水费：", "0", "卫生费：", "0", "治安费：", "0"};
    for (int i = 0; i < 15; ++i) {
        auto* l = new QLabel(QString::fromUtf8(texts[i]), status);
        status->addWidget(l);
        panels_ << l;
    }
    QPushButton* edit = dialogButton(QStringLiteral("修改"), "BitBtn2", this);
    QPushButton* del = dialogButton(QStringLiteral("删除"), "BitBtn4", this);
    QPushButton* quit = dialogButton(QStringLiteral("退出"), "BitBtn1", this);
    QHBoxLayout* buttons = buttonRow({edit, del, quit});
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);
    all->addWidget(status);
    connect(edit, &QPushButton::clicked, this, &TForm1261::editCurrent);
    connect(del, &QPushButton::clicked, this, &TForm1261::deleteCurrent);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    showTotals(false);
    reload();
}

TForm1261::~TForm1261() = default;

QString TForm1261::statusText(int panel) const { return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString(); }

void TForm1261::reload()
{
    // documentItemsQuery returns the SQL and fills b with the matching values, so the two must be
    // handed to run() together.
    Binds b;
    const QString sql = documentItemsQuery(period_, document_, b);
    grid_->model()->run(*db_, {sql, b});
}

void TForm1261::showTotals(bool markedOnly)
{
    // Reset first, because an empty total is skipped below. Without this, a panel could go on
    // showing the sum of the previous marks.
    if (markedOnly)
        for (int i : {2, 4, 6, 8, 10, 12, 14})
            panels_[i]->setText(QStringLiteral("0"));
    const ItemListTotals t = itemListTotals(*db_, period_, document_, markedOnly);
    // Panel numbers don't follow the order of the totals: the amount goes to 6, behind its caption
    // at 5, and the volume to 4, behind its caption at 3.
    const std::pair<int, QString> values[] = {{2, t.count}, {6, t.amount}, {4, t.volume}, {8, t.water},
                                              {10, t.sewage}, {12, t.sanitation}, {14, t.security}};
    for (const auto& [panel, value] : values)
        if (!value.isEmpty())
            panels_[panel]->setText(value);
}

void TForm1261::toggleRow(int row)
{
    // The callback recounts with markedOnly set, so from the first toggle on the panels describe
    // the marked rows instead of the whole document.
    toggleItemRow(*db_, period_, grid_, row, this, [this] { showTotals(true); });
}

void TForm1261::deleteCurrent()
{
    const qint64 rid = gridRid(grid_, chosenRow(grid_));
    // A rid of 0 means there is no row to act on; it is tested first, so the question isn't asked
    // for nothing.
    if (!rid || !confirm(QStringLiteral("选择确认立即删除或取消退出！"), this))
        return;
    try {
        // The database comes first: if the deletion throws, removeRow is skipped and the item
        // stays visible in the grid.
        deleteCollectionItem(*db_, period_, document_, rid);
        grid_->model()->removeRow(chosenRow(grid_));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm1261::editCurrent()
{
    const qint64 rid = gridRid(grid_, chosenRow(grid_));
    if (!rid)
        return;
    // Remembered before the editor opens because reload() fills the grid anew. It is a position,
    // not a rid, so the same line is chosen again afterwards.
    const int row = chosenRow(grid_);
    try {
        TForm123 d(period_, rid, this);
        if (d.exec() == QDialog::Accepted) {
            reload();
            grid_->setCurrentRow(row);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
