/*
 * Shows the items of one document with their marks and three totals, without editing them. The
 * constructor turns the document's rid into its number, and that number then selects the items for
 * both the totals and the grid. A click on a row toggles its mark and has the totals recounted
 * over the marked items.
 */
#include "collection/windows/document_items_window.h"

#include "collection/windows/collection_grid.h"
#include "collection/collection_split.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QVBoxLayout>

namespace ravik {

namespace {
QList<BillRowColumn> itemColumns()
{
    return {collectionColumn("KHQC", "开户全称", 160), collectionColumn("KHYH", "开户银行", 52),
            collectionColumn("ZRYH", "转入银行", 50),  collectionColumn("YHZH", "用户账号", 120),
            collectionColumn("SSJE", "收费金额", 60, true), collectionColumn("WYdh", "委邮编号", 80),
            collectionColumn("SBBH", "水表编号", 55),  collectionColumn("sssl", "用水水量", 55),
            collectionColumn("hdrq", "回单日期", 75)};
}
} // namespace

TForm1266::TForm1266(const CollectionPeriod& period, qint64 documentRid, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , db_(std::make_unique<Db>(appContext().ConnectionCopy))
{
    setObjectName(QStringLiteral("TForm1266"));
    setWindowTitle(QStringLiteral("委邮发票"));
    resize(780, 420);
    grid_ = collectionGrid(itemColumns(), "RxDBGrid1", this);
    grid_->model()->setRowColour(limeWhenMarked);
    connect(grid_, &BillRowGrid::clicked, this, [this](int row, int) { toggleRow(row); });
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    const char* texts[8] = {"", "已选票数：", "0", "用水水量", "0", "选定总额", "0.00", ""}; // the amount with cents from the start
    for (int i = 0; i < 8; ++i) {
        auto* l = new QLabel(QString::fromUtf8(texts[i]), status);
        // The blank panels at both ends stay narrow; captions and values get a common minimum
        // width, so that they shift less when figures change.
        l->setMinimumWidth(i == 0 || i == 7 ? 10 : 70);
        status->addWidget(l);
        panels_ << l;
    }
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn1"));
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addWidget(quit, 0, Qt::AlignRight);
    all->addWidget(status);

    // Must run before showTotals() and the item query, which both select by document_. The table
    // name depends on the period and can't be a bound value, so it is put in with arg(), while the
    // rid is bound.
    document_ = db_->scalar(QStringLiteral("select WYDH from %1 where rid = :r").arg(period_.documents()), {{":r", documentRid}}).toString();
    showTotals(false);
    Binds b;
    const QString sql = documentItemsQuery(period_, document_, b);
    grid_->model()->run(*db_, {sql, b});
}

TForm1266::~TForm1266() = default;

QString TForm1266::statusText(int panel) const { return panel >= 0 && panel < panels_.size() ? panels_[panel]->text() : QString(); }

void TForm1266::showTotals(bool markedOnly)
{
    // SUM over no rows is NULL and NULLs are skipped below, so these zeros are what remains when
    // the last mark is removed.
    if (markedOnly)
        for (int i : {2, 4, 6})
            panels_[i]->setText(i == 6 ? QStringLiteral("0.00") : QStringLiteral("0"));
    Binds b;
    const QString cond = itemsOfDocumentCondition(document_, b);
    // Marks are read from SELE in the table, not from the grid, so a toggle counts only once it is
    // stored. The three-argument arg() replaces all places in one pass, so a percent sign inside
    // cond isn't taken for a place marker.
    QSqlQuery q = db_->query(QStringLiteral("select count(*), sum(SSJE), sum(SSSL) from %1 where %2%3")
                                 .arg(period_.items(), cond, markedOnly ? QStringLiteral(" and SELE = '1'") : QString()),
                             b);
    if (!q.next())
        return;
    if (!q.value(0).isNull())
        panels_[2]->setText(QString::number(q.value(0).toLongLong()));
    // The query order differs from the panel order: the SSJE sum in column 1 belongs to panel 6,
    // the SSSL sum in column 2 to panel 4. Two marked items of 12.5 and 7.5 give 20.00 in panel 6.
    if (!q.value(1).isNull())
        panels_[6]->setText(format00(q.value(1).toDouble()));
    if (!q.value(2).isNull())
        panels_[4]->setText(formatPlain(q.value(2).toDouble()));
}

void TForm1266::toggleRow(int row)
{
    toggleItemRow(*db_, period_, grid_, row, this, [this] { showTotals(true); });
}

} // namespace ravik
