/*
 * Shows the cooperative documents waiting in the current month and writes a chosen number of them
 * to a send file. reload fills the labels, the count box and the grid; writeFile takes the number
 * from that box, makes the file, offers a copy and a printed sheet, and then calls reload again. A
 * failure while making the file ends the run, whereas later failures are collected, because the
 * file exists by then.
 */
#include "collection/windows/coop_send_window.h"

#include "collection/bank_text_files.h"
#include "collection/windows/collection_grid.h"
#include "collection/coop_collection_files.h"
#include "collection/debit_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

TForm311101::TForm311101(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().ConnectionCopy))
{
    setObjectName(QStringLiteral("TForm311101"));
    setWindowTitle(QStringLiteral("生成信社托收发送文件"));
    resize(820, 460);
    label3_ = new QLabel(QStringLiteral("0"), this);
    label3_->setObjectName(QStringLiteral("Label3"));
    label5_ = new QLabel(QStringLiteral("0.00"), this);
    label5_->setObjectName(QStringLiteral("Label5"));
    edit1_ = new NumberBox(0, this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    drive_ = new QComboBox(this);
    drive_->setObjectName(QStringLiteral("DriveComboBox1"));
    drive_->addItem(removableDiskFolder());
    auto* write = new QPushButton(QStringLiteral("生成网扣文件"), this);
    write->setObjectName(QStringLiteral("TeThemeButton1"));
    auto* quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("TeThemeButton2"));
    // With auto-default left on, Enter in the count box would press a button at once instead of
    // just moving the focus as connected below.
    for (QPushButton* b : {write, quit})
        b->setAutoDefault(false);
    grid_ = collectionGrid({collectionColumn("KHQC", "开户全称", 160), collectionColumn("YHZH", "用户账号", 140),
                            collectionColumn("SSJE", "收费金额", 70, true), collectionColumn("WYdh", "委邮编号", 70),
                            collectionColumn("DZZS", "附寄单数", 60), collectionColumn("HDRQ", "回单日期", 80),
                            collectionColumn("WYRQ", "委邮日期", 80), collectionColumn("KHYH", "开户银行", 60)},
                           "RxDBGrid1", this);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("等待发送用户数："), this), 0, 0);
    form->addWidget(label3_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("输入发送用户数："), this), 1, 0);
    form->addWidget(edit1_, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("送银行划款金额："), this), 2, 0);
    form->addWidget(label5_, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("发送U盘盘符："), this), 3, 0);
    form->addWidget(drive_, 3, 1);
    form->addWidget(write, 4, 0);
    form->addWidget(quit, 4, 1);
    form->setRowStretch(5, 1);
    auto* all = new QHBoxLayout(this);
    all->addLayout(form);
    all->addWidget(grid_, 1);

    connect(edit1_, &QLineEdit::returnPressed, write, [write] { write->setFocus(); });
    connect(write, &QPushButton::clicked, this, &TForm311101::writeFile);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

// Defined where Db is a complete type, which unique_ptr needs to delete it.
TForm311101::~TForm311101() = default;

QString TForm311101::waitingText() const { return label3_->text(); }
QString TForm311101::amountText() const { return label5_->text(); }

// Takes the month from today's date and sets the count box to the full waiting count, so a smaller
// number typed by the clerk is lost here.
void TForm311101::reload()
{
    // Every reading keeps out the documents whose holders get paper vouchers, so a second press
    // never sends them.
    const CollectionPeriod month = CollectionPeriod::ofDay(Clock::instance().today());
    const CoopDocuments d = coopSendTotals(*db_, month);
    label3_->setText(QString::number(d.count));
    edit1_->setText(QString::number(d.count));
    label5_->setText(d.amount);
    Binds b;
    // The query builder fills b with the values its text needs, so it runs before text and binds
    // are handed over together.
    const QString sql = coopSendListQuery(month, *db_, b);
    grid_->model()->run(*db_, {sql, b});
}

void TForm311101::writeFile()
{
    // The number is checked before anything is written: text that does not parse stops here, with
    // no file made.
    const auto wanted = Money::parse(edit1_->text(), Rounding::TowardZero);
    if (!wanted) {
        warn(QStringLiteral("“%1”不是有效的数字！").arg(edit1_->text()), this);
        return;
    }
    // Read once, so the file and its name sheet carry the same date even if midnight passes while
    // a question is open.
    const QDate today = Clock::instance().today();
    CoopSendResult r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        r = WriteCoopCollectionFile(*db_, today, wanted->toDouble());
        QApplication::restoreOverrideCursor();
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return;
    }
    // What failed after the file was made goes into the closing message instead of "制盘完成！".
    QStringList problems;
    // Declining the copy or the printing is not a problem and still ends in the normal closing
    // message; an attempt that fails is what gets collected.
    if (confirm(QStringLiteral("请放入U盘，选择确认生成磁盘或取消退出！"), this)) {
        const QString problem = removableCopyProblem(copyToRemovableDisk(r.path, r.name, drive_->currentText()));
        if (!problem.isEmpty())
            problems << problem;
    }
    // The sheet is printed before reload, which overwrites both edit1_ and label5_. If 40 were
    // waiting and the clerk typed 25, the sheet gets 25 and not the new waiting count.
    if (confirm(QStringLiteral("选择确认打印或取消退出！"), this)) {
        try {
            PrintDebitFileNameSheet(r.name, today, edit1_->text(), label5_->text(), false, this);
        } catch (const UserError& e) {
            problems << QStringLiteral("文件名单打印失败：") + e.message();
        }
    }
    // A failed refresh has its own warning and stays out of problems, as it says nothing about the
    // file, the copy or the sheet.
    try {
        reload();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    if (!problems.isEmpty()) {
        warn(QStringLiteral("制盘未全部完成！\n文件 %1 已生成（%2户）。\n").arg(QDir::toNativeSeparators(r.path)).arg(r.records)
                 + problems.join(QLatin1Char('\n')),
             this);
        return;
    }
    info(QStringLiteral("制盘完成！"), this);
    warn(QStringLiteral("生成文件位置:") + r.path, this);
}

} // namespace ravik
