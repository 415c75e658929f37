/*
 * Lets the user pick items of one collection document and split them off. The constructor turns
 * the document's rid into its WYDH number, and reload lists the items under that number. Each
 * click on a row goes through pickRow, which toggles the item and refreshes the totals in the
 * status bar. confirmSplit passes only the rid and the period, so the picks reach the split
 * through the database and not through this dialog.
 */
#include "collection/windows/document_split_window.h"

#include "collection/windows/collection_grid.h"
#include "collection/collection_split.h"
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

namespace {
QList<BillRowColumn> itemColumns()
{
    return {collectionColumn("KHQC", "开户全称", 160), collectionColumn("KHYH", "开户银行", 60),
            collectionColumn("YHZH", "用户账号", 150), collectionColumn("SSJE", "收费金额", 70, true),
            collectionColumn("WYDH", "委邮编号", 90),  collectionColumn("SBBH", "水表编号", 70),
            collectionColumn("SSSL", "用水水量", 70)};
}
} // namespace

TForm126::TForm126(const CollectionPeriod& period, qint64 documentRid, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , documentRid_(documentRid)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm126"));
    setWindowTitle(QStringLiteral("委邮拆单"));
    resize(720, 440);

    grid_ = collectionGrid(itemColumns(), "RxDBGrid1", this);
    grid_->model()->setRowColour(limeWhenMarked);
    connect(grid_, &BillRowGrid::clicked, this, [this](int row, int) { pickRow(row); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // Even panels are captions and odd panels are values; pickRow writes to 1, 3 and 5, so the
    // order here must stay in step with it.
    const char* texts[6] = {"已选票数：", "0", "用水水量", "0", "选定总额", "0.00"}; // the amount with cents from the start
    for (int i = 0; i < 6; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), status);
        panels_[i]->setMinimumWidth(70);
        status->addWidget(panels_[i]);
    }
    QPushButton* ok = dialogButton(QStringLiteral("确认"), "BitBtn2", this);
    QPushButton* quit = dialogButton(QStringLiteral("退出"), "BitBtn1", this);
    QHBoxLayout* buttons = buttonRow({ok, quit});
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);
    all->addWidget(status);
    connect(ok, &QPushButton::clicked, this, &TForm126::confirmSplit);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The items are looked up by document number, not by rid, so the number has to be read before
    // reload runs.
    document_ = db_->scalar(QStringLiteral("select WYDH from %1 where rid = :r").arg(period_.documents()), {{":r", documentRid_}})
                    .toString();
    reload();
}

TForm126::~TForm126() = default;

// A panel number outside 0 to 5 gives an empty string instead of reading past the array.
QString TForm126::statusText(int panel) const { return panel >= 0 && panel < 6 ? panels_[panel]->text() : QString(); }

void TForm126::reload()
{
    // Without a document number there is nothing to query, so the grid is emptied and the
    // statement is never built.
    if (document_.isEmpty()) {
        grid_->model()->setRows({});
        return;
    }
    Binds b;
    const QString sql = documentItemsQuery(period_, document_, b);
    grid_->model()->run(*db_, {sql, b});
}

void TForm126::pickRow(int row)
{
    // The totals are taken from itemPickTotals for the whole document rather than kept as a
    // running sum here, so they cannot drift from the stored picks.
    toggleItemRow(*db_, period_, grid_, row, this, [this] {
        const ItemPickTotals t = itemPickTotals(*db_, period_, document_);
        panels_[1]->setText(t.count);
        panels_[3]->setText(t.volume);
        panels_[5]->setText(t.amount);
    });
}

void TForm126::confirmSplit()
{
    try {
        if (documentRid_)
            SplitCollectionDocument(*db_, appContext().DepartmentCode, period_, documentRid_);
    } catch (const UserError& e) {
        // A refused split leaves the dialog open with the picks as they are, so the user can
        // change them and confirm again.
        warn(e.message(), this);
        return;
    }
    accept();
}

} // namespace ravik
