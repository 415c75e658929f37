/*
 * Runs the month's collection bookkeeping from a dialog that first lists the abnormal meter
 * readings. The grid acts as a gate: while it holds a row, runBookkeeping() refuses, and
 * skipCurrentRow() is the way in this dialog to take a row off it. Once the grid is empty, the run
 * asks for confirmation, names the documents it would delete and build again, and then does its
 * work with a wait cursor and a moving gauge. The grid is loaded by the constructor and read again
 * after each skip and after a failed run.
 */
#include "collection/windows/collection_bookkeeping_window.h"

#include "collection/collection_bookkeeping.h"
#include "collection/windows/collection_grid.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {
// No column is flagged as money here, so amounts such as ZNJ and SSJE show the database's own
// text. The rid that skipCurrentRow() needs is not among the columns; it travels with the row.
QList<BillRowColumn> abnormalColumns()
{
    return {collectionColumn("YHBH", "用户编号", 80), collectionColumn("XLBH", "线", 30),
            collectionColumn("YHMC", "用户名称", 140), collectionColumn("SYXD", "上月行度", 65),
            collectionColumn("BYXD", "本月行度", 65), collectionColumn("BYYS", "本月用水", 65),
            collectionColumn("LSGW", "历史高位", 65), collectionColumn("SBBH", "水表编号", 65),
            collectionColumn("ZNJ", "滞纳金", 60),    collectionColumn("JBDS", "底数", 50),
            collectionColumn("YHDZ", "用户地址", 150), collectionColumn("WJBH", "机号", 40),
            collectionColumn("ZNYF", "滞纳月数", 60), collectionColumn("CZF", "拆装费", 60),
            collectionColumn("WSCLF", "污水处理费", 75), collectionColumn("AQF", "冶安费", 60),
            collectionColumn("SSJE", "实收金额", 70), collectionColumn("KHQC", "开户全称", 150),
            collectionColumn("SBKJ", "水表口径", 60), collectionColumn("KHYH", "开户银行", 60),
            collectionColumn("SSSL", "实收水量", 65), collectionColumn("CBRQ", "抄表日期", 85),
            collectionColumn("YHZH", "银行账号", 150)};
}
} // namespace

TForm94::TForm94(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm94"));
    setWindowTitle(QStringLiteral("托收做账"));
    resize(820, 480);

    auto* note1 = new QLabel(QStringLiteral("只有异常表跟换表处理完才可以做账！"), this);
    auto* note2 = new QLabel(QStringLiteral("点右边记录右键可以强制跳过"), this);
    for (QLabel* l : {note1, note2})
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    run_ = new QPushButton(QStringLiteral("做账"), this);
    run_->setObjectName(QStringLiteral("TeThemeButton1"));
    run_->setAutoDefault(false);
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("TeThemeButton2"));
    quit->setAutoDefault(false);

    grid_ = collectionGrid(abnormalColumns(), "DBGrid1", this);
    grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* skip = menu->addAction(QStringLiteral("强制跳过此户"));
    skip->setObjectName(QStringLiteral("N1"));
    connect(skip, &QAction::triggered, this, &TForm94::skipCurrentRow);
    connect(grid_->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(grid_->view()->viewport()->mapToGlobal(at)); });

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    // The progress callback in runBookkeeping() passes its number straight to the gauge, so it has
    // to be on this scale of 0 to 100.
    gauge_->setRange(0, 100);
    gauge_->setValue(0);

    auto* left = new QVBoxLayout;
    left->addWidget(note1);
    left->addWidget(note2);
    left->addStretch();
    left->addWidget(run_);
    left->addWidget(quit);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(grid_, 1);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(gauge_);

    connect(run_, &QPushButton::clicked, this, &TForm94::runBookkeeping);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The list must be loaded before the dialog can be used, because an unloaded grid has no rows
    // and would let the bookkeeping start.
    reloadAbnormalReadings();
}

TForm94::~TForm94() = default;

// Lets a UserError through, so the caller decides how to report it; skipCurrentRow() calls it
// inside its own try block.
void TForm94::reloadAbnormalReadings()
{
    grid_->model()->run(*db_, {abnormalReadingsQuery(), {}});
}

void TForm94::skipCurrentRow()
{
    // With no row chosen, chosenRow() gives -1 and gridRid() turns that into 0, so the menu entry
    // then does nothing.
    const qint64 rid = gridRid(grid_, chosenRow(grid_));
    if (!rid)
        return;
    try {
        skipAbnormalReading(*db_, rid);
        reloadAbnormalReadings();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm94::runBookkeeping()
{
    // The gate looks at the rows in the grid, not at the database, so it is as fresh as the last
    // reload.
    if (grid_->model()->rowCount() > 0) {
        warn(QString::fromUtf8(kAbnormalReadingsRefusal), this);
        return;
    }
    QString question = QStringLiteral("选择确认做账或取消退出！");
    try {
        // A second run of the month deletes what the first built; the clerk is told which.
        const QStringList again = documentsToRebuild(*db_, Clock::instance().today());
        // At most 30 numbers are listed to keep the question readable. With 45 documents the text
        // shows the first 30 and then 等45张, the full count; with 30 or fewer no count is added.
        if (!again.isEmpty()) {
            const int shown = 30;
            QString list = QStringList(again.mid(0, shown)).join(QStringLiteral("、"));
            if (again.size() > shown)
                list += QStringLiteral(" 等%1张").arg(again.size());
            // The warning goes in front of the usual question, so a first run and a repeated run
            // end with the same words.
            question = QStringLiteral("本月已经做过托收账，重新做账将删除并重新生成这些委邮单：%1。\n").arg(list) + question;
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    if (!confirm(question, this))
        return;
    // Override cursors are stacked, so this one needs exactly one restore on each way out: one
    // after the run and one in the catch block.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Declared outside the inner block because the messages below need it after the busy state
        // has ended. The block's end destroys the BusyWork object before a message box opens.
        BookkeepingResult result;
        {
            // The window keeps its picture and the gauge moves while the books are made.
            const BusyWork busy(this);
            result = RunCollectionBookkeeping(*db_, appContext().DepartmentCode, Clock::instance().today(),
                                              [this](int v) { gauge_->setValue(v); }, [this] { announceOnGauge(gauge_); });
        }
        // Restored before the message, which would otherwise be shown under the wait cursor.
        QApplication::restoreOverrideCursor();
        // Bills still on documents without a receipt were passed over, yet the run counts as a
        // success; the message only adds how many there were.
        if (result.leftOnDocuments > 0)
            info(QStringLiteral("做账成功！\n%1户的账单还在未回单的委邮单上，没有再做账。").arg(result.leftOnDocuments), this);
        else
            info(QStringLiteral("做账成功！"), this);
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        // The next press of the button checks the grid again, so after a failure it is brought up
        // to date with the database.
        reloadAbnormalReadings();
    }
}

} // namespace ravik
