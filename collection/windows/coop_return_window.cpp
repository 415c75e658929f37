/*
 * Builds a dialog that works in two stages: it reads a return file and shows its rows and totals,
 * then, if the clerk confirms, posts those same rows for the period it was opened with. The grid
 * is filled from the table zhsj while the four labels come from a ReturnTotals value, so
 * showWorkTable refreshes both together. The rows pass from reading to posting in a local list. A
 * UserError in either stage ends the run with its message.
 */
#include "collection/windows/coop_return_window.h"

#include "collection/windows/collection_grid.h"
#include "collection/coop_collection_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

TForm311201::TForm311201(const CollectionPeriod& period, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm311201"));
    setWindowTitle(QStringLiteral("信社磁盘返回"));
    resize(760, 460);
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    auto* pick = new QPushButton(QStringLiteral("...."), this);
    pick->setObjectName(QStringLiteral("Button1"));
    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("TeThemeButton1"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("TeThemeButton2"));
    // Push buttons in a QDialog are auto-default, so without this Enter in the path box would
    // press one of them.
    for (QPushButton* b : {pick, ok, quit})
        b->setAutoDefault(false);
    grid_ = collectionGrid({collectionColumn("sbbh", "委邮单号", 80), collectionColumn("khmc", "开户名称", 180),
                            collectionColumn("yhzh", "银行账号", 160), collectionColumn("SSJE", "金额", 80),
                            collectionColumn("ZZBZ", "标志", 40)},
                           "DBGrid1", this);
    label7_ = new QLabel(QStringLiteral("0"), this);
    label8_ = new QLabel(QStringLiteral("0"), this);
    label9_ = new QLabel(QStringLiteral("0"), this);
    label10_ = new QLabel(QStringLiteral("0"), this);
    label7_->setObjectName(QStringLiteral("Label7"));
    label8_->setObjectName(QStringLiteral("Label8"));
    label9_->setObjectName(QStringLiteral("Label9"));
    label10_->setObjectName(QStringLiteral("Label10"));

    auto* file = new QHBoxLayout;
    file->addWidget(edit1_, 1);
    file->addWidget(pick);
    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("转账总户数"), this), 0, 0);
    totals->addWidget(label7_, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("转账总额"), this), 0, 2);
    totals->addWidget(label9_, 0, 3);
    totals->addWidget(new QLabel(QStringLiteral("成功户数"), this), 1, 0);
    totals->addWidget(label8_, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("成功金额"), this), 1, 2);
    totals->addWidget(label10_, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(totals);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(file);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);

    connect(pick, &QPushButton::clicked, this, [this] {
        const QString f = pickOpenFile(this, QString(), QString(), QStringLiteral("TXT文件(*.*) (*.*)"));
        // A cancelled choice gives an empty name; the path already in the box then stays.
        if (!f.isEmpty())
            edit1_->setText(f);
    });
    connect(ok, &QPushButton::clicked, this, &TForm311201::readAndPost);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The empty list is stored before the first display because the grid reads zhsj and would
    // otherwise open on rows left there earlier.
    StoreReturnRows(*db_, {});
    showWorkTable({});
}

// Defined here, where db.h is included: the header merely declares Db, and unique_ptr needs the
// complete type to delete it.
TForm311201::~TForm311201() = default;

QString TForm311201::totalText(int label) const
{
    switch (label) {
    case 7: return label7_->text();
    case 8: return label8_->text();
    case 9: return label9_->text();
    case 10: return label10_->text();
    default: return {};
    }
}

// The totals must belong to the rows now in zhsj, since nothing here compares the two. With 10
// rows of which 8 were debited, label7_ shows 10 and label8_ shows 8.
void TForm311201::showWorkTable(const ReturnTotals& t)
{
    grid_->model()->run(*db_, {QStringLiteral("select * from zhsj order by rid"), {}});
    label7_->setText(QString::number(t.count));
    label9_->setText(t.sum.format00());
    label8_->setText(QString::number(t.debited));
    label10_->setText(t.debitedSum.format00());
}

void TForm311201::readAndPost()
{
    // Override cursors stack, so this one is taken off once on either path, and before a message
    // box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<ReturnRow> rows;
    try {
        rows = ReadCoopReturnFile(*db_, edit1_->text());
        showWorkTable(TotalsOf(rows));
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Declining here posts nothing, but the rows read stay on display; the next press reads the
    // file again from the path in the box.
    if (!confirm(QStringLiteral("选择确认进行数据回填或取消退出！"), this))
        return;
    try {
        // The rows this window read: another workstation may have refilled zhsj meanwhile.
        const CoopPostResult r = PostCoopReturn(*db_, rows, period_, Clock::instance().today(), appContext().OperatorName);
        // The three findings are independent: one run may show several of these warnings, and the
        // closing message still follows them.
        if (!r.mismatch.isEmpty())
            warn(r.mismatch + QStringLiteral("回填金额与回盘不符！"), this);
        if (!r.alreadyReceived.isEmpty())
            warn(QStringLiteral("以下委邮单已经回单，未再回填：\n") + r.alreadyReceived.join(QStringLiteral("、")), this);
        if (!r.passedOver.empty())
            warn(passedOverText(r.passedOver), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    info(QStringLiteral("数据处理完毕！"), this);
}

} // namespace ravik
