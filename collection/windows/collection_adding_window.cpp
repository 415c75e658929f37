/*
 * Lists bill rows, lets the clerk pick them by clicking, and puts the picked rows of one payer
 * account on a new collection document. The picks live in the database and not in the dialog: a
 * click toggles the stored flag, and the grid's row and the status bar are then refreshed from
 * what the database answers. The same click stores the row's account in account_, which is the
 * only account add() works on, so a row has to be clicked before anything can be added. The
 * constructor clears old picks before it loads the list, and both need the connection in db_.
 */
#include "collection/windows/collection_adding_window.h"

#include "collection/collection_adding.h"
#include "collection/windows/collection_grid.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {
// The field names must match the column names of the queries run on the grid. Only SSJE is flagged
// as money and gets two decimals; the other charges appear as the database gives them. rid and
// sele are not shown, yet the code reads or writes them by name on each row.
QList<BillRowColumn> billColumns()
{
    return {collectionColumn("YHBH", "用户编号", 80),  collectionColumn("SBBH", "水表编号", 65),
            collectionColumn("KHQC", "开户全称", 150), collectionColumn("YHZH", "用户账号", 150),
            collectionColumn("YHMC", "用户名称", 140), collectionColumn("SYXD", "上月行度", 65),
            collectionColumn("BYXD", "本月水度", 65),  collectionColumn("SSSL", "本月用水", 65),
            collectionColumn("SSJE", "收费金额", 70, true), collectionColumn("YHDZ", "用户地址", 150),
            collectionColumn("KHYH", "开户银行", 60),  collectionColumn("YSXZ", "用水性质", 60),
            collectionColumn("SFDJ", "收费单价", 60),  collectionColumn("WSCLF", "排污处理费", 75),
            collectionColumn("YHXZ", "用户性质", 60),  collectionColumn("AQF", "冶安费", 60),
            collectionColumn("ZNJ", "滞纳金", 60),     collectionColumn("ZNYF", "滞纳月数", 60),
            collectionColumn("BYSF", "本月水费", 65),  collectionColumn("XLBH", "线", 30),
            collectionColumn("WJBH", "机号", 40)};
}
} // namespace

TForm199::TForm199(const CollectionPeriod& period, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm199"));
    setWindowTitle(QStringLiteral("托收增加"));
    resize(900, 520);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("ComboEdit1"));
    auto* find = new QPushButton(QStringLiteral("搜索"), this);
    find->setObjectName(QStringLiteral("BitBtn1"));
    auto* addButton = new QPushButton(QStringLiteral("增加"), this);
    addButton->setObjectName(QStringLiteral("BitBtn3"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    // Push buttons in a QDialog are auto-default, so Enter in the search box would also press one
    // of them. With that off, Enter reaches only the returnPressed connection below.
    for (QPushButton* b : {find, addButton, quit})
        b->setAutoDefault(false);

    grid_ = collectionGrid(billColumns(), "RxDBGrid1", this);
    grid_->model()->setRowColour(limeWhenMarked);
    grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    QAction* history = menu->addAction(QStringLiteral("用户历史资料"));
    connect(history, &QAction::triggered, this, &TForm199::showHistory);
    // A scroll area reports the position relative to its viewport, so the viewport has to do the
    // mapping; mapping through the view would shift the menu by the header's height.
    connect(grid_->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(grid_->view()->viewport()->mapToGlobal(at)); });
    connect(grid_, &BillRowGrid::clicked, this, [this](int row, int) { pickRow(row); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // Panels 0 and 2 are captions; 1 and 3 hold the values that showTotals() overwrites.
    const char* texts[4] = {"已选户数：", "0", "选定总额", "0.00"};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(QString::fromUtf8(texts[i]), status);
        panels_[i]->setMinimumWidth(90);
        status->addWidget(panels_[i]);
    }

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("查询资料："), this));
    bar->addWidget(search_, 1);
    bar->addWidget(find);
    bar->addWidget(addButton);
    bar->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(bar);
    all->addWidget(grid_, 1);
    all->addWidget(status);

    connect(search_, &QLineEdit::returnPressed, this, &TForm199::search);
    connect(find, &QPushButton::clicked, this, [this] {
        search();
        search_->setFocus();
    });
    connect(addButton, &QPushButton::clicked, this, &TForm199::add);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Clearing comes before the list is read, so the rows load unpicked and agree with the
    // starting 0 and 0.00. A UserError here leaves the constructor, and the caller has to catch
    // it.
    clearCollectionPicks(*db_);
    grid_->model()->run(*db_, {collectionBillListQuery(), {}});
    search_->setFocus();
}

TForm199::~TForm199() = default;

QString TForm199::statusText(int panel) const { return panel >= 0 && panel < 4 ? panels_[panel]->text() : QString(); }

void TForm199::search()
{
    const BillSearch s = collectionBillSearch(search_->text());
    // An empty statement means there is nothing to search for; the present list stays.
    if (s.sql.isEmpty())
        return;
    try {
        grid_->model()->run(*db_, {s.sql, s.binds});
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm199::pickRow(int row)
{
    const qint64 rid = gridRid(grid_, row);
    if (!rid)
        return;
    try {
        // The toggle returns the flag's new value. It is written to the row only after the
        // database call succeeded, so on a UserError the colour stays as it was.
        grid_->model()->setValue(row, QStringLiteral("sele"), toggleCollectionPick(*db_, rid));
        // The account follows the last click, also one that takes a pick off. After picking a row
        // of account A and then one of account B, add() works on B alone.
        account_ = db_->scalar(QStringLiteral("select YHZH from sf where rid = :r"), {{":r", rid}}).toString();
        showTotals();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm199::showTotals()
{
    const PickTotals t = collectionPickTotals(*db_);
    panels_[1]->setText(t.count);
    panels_[3]->setText(t.amount);
}

void TForm199::add()
{
    try {
        // The grid shows the account's group until the next search.
        const QString summary = QStringLiteral(
            "select 0 as rid, yhzh as YHZH, sum(ssje) as SSJE, sum(sssl) as SSSL, sum(znj) as ZNJ, sum(bysf) as BYSF, "
            "sum(aqf) as AQF, sum(wsclf) as WSCLF from sf where (skfs=3 or skfs=4) and yhzh = :z and ssje>0 and sele = 1 "
            "and (sfbz=0 or sfbz=7) group by yhzh");
        // The summary's rid is the constant 0, which gridRid() also returns for a missing row, so
        // clicking the summary row or asking for its history does nothing.
        const Binds b{{":z", account_}};
        QSqlQuery probe = db_->query(summary, b);
        // With group by, a selection without matching rows gives no row at all. The probe finds
        // that out first, so the list is not replaced by an empty one.
        const bool any = probe.next();
        probe.finish();
        if (any)
            grid_->model()->run(*db_, {summary, b}); // no pick column: no row is lime
        const AddedCollection added = AddCollection(*db_, appContext().DepartmentCode, period_, account_, Clock::instance().today());
        showTotals();
        // Left-out bills do not undo the addition: the document exists in both cases, and the
        // second message adds what was not taken.
        if (added.leftOut.empty())
            info(QStringLiteral("成功增加！"), this);
        else
            warn(QStringLiteral("成功增加！\n") + leftOutText(added.leftOut), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm199::showHistory()
{
    const int row = chosenRow(grid_);
    const qint64 rid = gridRid(grid_, row);
    if (!rid)
        return;
    // The history is opened by meter number, which is looked up through the rid because the row
    // shown may come from any of the searches.
    openMeterHistory(db_->scalar(QStringLiteral("select SBBH from sf where rid = :r"), {{":r", rid}}).toString(), this);
}

} // namespace ravik
