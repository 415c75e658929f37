/*
 * Lets a clerk mark vouchers of one month in a grid and print or preview them again. A mark is not
 * kept in the dialog: it is the sele column of the month table, so toggleRow and unpickAll write
 * it to the database first and then to the grid, and printMarked reads it back from there. reload
 * fills the grid and notes in shownUnprinted_ which listed documents had no print mark;
 * printMarked hands that to the claim so it can tell a first print from a reprint. Each print run
 * ends in reload, which shows the new state.
 */
#include "collection/windows/voucher_reprint_window.h"

#include "collection/windows/collection_grid.h"
#include "collection/collection_vouchers.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace ravik {

TForm75::TForm75(const CollectionPeriod& listMonth, QWidget* parent)
    : QDialog(parent)
    , month_(listMonth)
    , created_(Clock::instance().today())
    , db_(std::make_unique<Db>(appContext().Connection))
{
    // The object names set here and below let the dialog and its controls be found by name through
    // Qt.
    setObjectName(QStringLiteral("TForm75"));
    setWindowTitle(QStringLiteral("委邮发票重打"));
    resize(700, 440);
    grid_ = collectionGrid({collectionColumn("WYdh", "委邮编号", 80), collectionColumn("KHQC", "开户全称", 200),
                            collectionColumn("KHYH", "开户银行", 60), collectionColumn("YHZH", "用户账号", 160),
                            collectionColumn("SSJE", "收费金额", 80, true)},
                           "RxDBGrid1", this);
    grid_->model()->setRowColour(limeWhenMarked);
    coop_ = new QCheckBox(QStringLiteral("信社委邮单"), this);
    coop_->setObjectName(QStringLiteral("CheckBox1"));
    preview_ = new QCheckBox(QStringLiteral("预览"), this);
    preview_->setObjectName(QStringLiteral("CheckBox2"));
    auto* none = new QPushButton(QStringLiteral("不选"), this);
    none->setObjectName(QStringLiteral("BitBtn3"));
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("BitBtn2"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn1"));
    // Buttons inside a QDialog are auto-default unless told otherwise, so without this the Enter
    // key could press one of them, such as the print button.
    for (QPushButton* b : {none, print, quit})
        b->setAutoDefault(false);
    auto* bar = new QHBoxLayout;
    bar->addWidget(coop_);
    bar->addWidget(preview_);
    bar->addStretch();
    bar->addWidget(none);
    bar->addWidget(print);
    bar->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_, 1);
    all->addLayout(bar);

    connect(grid_, &BillRowGrid::clicked, this, [this](int row, int) { toggleRow(row); });
    // clicked fires for the user's own click but not for setChecked, so code that sets a box has
    // to call reload itself.
    connect(coop_, &QCheckBox::clicked, this, &TForm75::reload);
    connect(preview_, &QCheckBox::clicked, this, &TForm75::reload);
    connect(none, &QPushButton::clicked, this, &TForm75::unpickAll);
    connect(print, &QPushButton::clicked, this, &TForm75::printMarked);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Marks left on printed documents (KPBZ = 1) are dropped before the first listing, so the grid
    // opens without them; marks on documents not yet printed stay. The date range is half-open:
    // month_.end itself is excluded.
    db_->exec(QStringLiteral("update %1 set sele = '0' where KPBZ = 1 and sele = '1' and WYRQ >= :a and WYRQ < :b").arg(month_.documents()),
              {{":a", db_->dateValue(month_.start)}, {":b", db_->dateValue(month_.end)}});
    reload();
}

TForm75::~TForm75() = default;

void TForm75::reload()
{
    // Both listings use the same half-open month range and order, with unnumbered documents first
    // and rid settling ties.
    Binds b{{":a", db_->dateValue(month_.start)}, {":b", db_->dateValue(month_.end)}};
    QString sql;
    // The ticked box lists by name alone, so documents not yet printed appear too; the other list
    // holds printed ones only. A row with a null ZRYH fails the <> test and is not listed there.
    if (coop_->isChecked()) {
        b.insert(":k", QStringLiteral("%农村信用%"));
        sql = QStringLiteral("select * from %1 where WYRQ >= :a and WYRQ < :b and KHQC like :k escape '\\' order by WYDH nulls first, rid");
    } else {
        b.insert(":c", QStringLiteral("510"));
        sql = QStringLiteral("select * from %1 where WYRQ >= :a and WYRQ < :b and KPBZ = 1 and ZRYH <> :c order by WYDH nulls first, rid");
    }
    try {
        grid_->model()->run(*db_, {sql.arg(month_.documents()), b});
        // What the clerk saw: a document listed unprinted and marked is a first print.
        QSqlQuery listed = db_->query(sql.arg(month_.documents()), b);
        // Only rids in this listing are updated. A document seen unprinted in one list and absent
        // from the other keeps its entry until it is listed with KPBZ = 1.
        while (listed.next()) {
            const qint64 rid = listed.value(QStringLiteral("rid")).toLongLong();
            if (listed.value(QStringLiteral("KPBZ")).toInt() == 1)
                shownUnprinted_.remove(rid);
            else
                shownUnprinted_.insert(rid);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm75::toggleRow(int row)
{
    // A rid of 0 stands for a row without a document, so nothing is toggled.
    const qint64 rid = gridRid(grid_, row);
    if (!rid)
        return;
    // The flip is computed from the stored value, not from the grid, and a null or other value
    // becomes '1'. The result is then read back, so the grid shows what the table holds.
    db_->exec(QStringLiteral("update %1 set sele = case when sele = '1' then '0' else '1' end where rid = :r").arg(month_.documents()),
              {{":r", rid}});
    grid_->model()->setValue(row, QStringLiteral("sele"),
                             db_->scalar(QStringLiteral("select sele from %1 where rid = :r").arg(month_.documents()), {{":r", rid}}));
}

// Clears the rows now listed, not the whole month: a mark on a document outside the current list
// stays and is still picked up by printMarked.
void TForm75::unpickAll()
{
    for (int r = 0; r < grid_->model()->rowCount(); ++r) {
        db_->exec(QStringLiteral("update %1 set sele = '0' where rid = :r").arg(month_.documents()), {{":r", gridRid(grid_, r)}});
        grid_->model()->setValue(r, QStringLiteral("sele"), QStringLiteral("0"));
    }
}

void TForm75::printMarked()
{
    // The documents come from the month table of the day of the click.
    const CollectionPeriod now = CollectionPeriod::ofDay(Clock::instance().today());
    try {
        QSqlQuery q = db_->query(QStringLiteral("select rid from %1 where WYRQ >= :a and WYRQ < :b and sele = '1' order by WYDH nulls first, rid")
                                     .arg(now.documents()),
                                 {{":a", db_->dateValue(now.start)}, {":b", db_->dateValue(now.end)}});
        // The rids are gathered and the query finished before the first claim, so no result set is
        // open on this connection while the claims change the same table.
        QList<qint64> rids;
        while (q.next())
            rids << q.value(0).toLongLong();
        q.finish();
        QStringList passedOver;
        for (qint64 rid : rids) {
            // The mark is taken back under the lock before the voucher goes out, so a document
            // reprinted on another workstation, or printed by the run since the clerk marked it
            // as unprinted, is not printed again.
            ReprintClaim claim = claimMarkedVoucher(*db_, now, rid, created_, preview_->isChecked(), shownUnprinted_.contains(rid));
            if (claim.outcome == ReprintClaim::PrintedMeanwhile)
                passedOver << claim.number;
            // The voucher is used only after a Claimed outcome; any other outcome moves on to the
            // next document.
            if (claim.outcome != ReprintClaim::Claimed)
                continue;
            if (preview_->isChecked()) {
                claim.voucher->preview(this);
                continue;
            }
            try {
                claim.voucher->print();
            } catch (const UserError& e) {
                // Rethrown with the document number, this ends the loop. Later documents have not
                // been claimed yet, so this run leaves their marks alone.
                throw UserError(QStringLiteral("委邮单%1打印未完成：%2").arg(claim.number, e.message()));
            }
        }
        if (!passedOver.isEmpty())
            warn(QStringLiteral("委邮单%1在选定后已由委邮凭证打印打出，没有重复打印。").arg(passedOver.join(QStringLiteral("、"))), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    reload();
}

} // namespace ravik
