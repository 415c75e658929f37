/*
 * Runs the month-end carry from a dialog with its own database connection and shows the progress.
 * A click first makes the two refusal checks, then asks the operator two questions, and only then
 * starts CarryForwardMonth, whose callbacks lead back to the gauge. Success closes the dialog; a
 * refusal, a declined question or a UserError leaves it open.
 */
#include "core/month_end/month_end_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/ui/bill_row_changes.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ravik {

TForm38::TForm38(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm38"));
    setWindowTitle(QStringLiteral("数据结转"));
    forms::withoutTitleButtons(this);

    gauge1_ = new QProgressBar(this);
    gauge1_->setObjectName(QStringLiteral("Gauge1"));
    gauge1_->setRange(0, 100);
    gauge1_->setValue(0);
    auto* group = new QGroupBox(QStringLiteral("是否根据用水性质、卫生性质重新定位用水单价"), this);
    checkBox1_ = new QCheckBox(QStringLiteral("是否重新定位"), group);
    checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(checkBox1_);
    carryButton_ = forms::button(QStringLiteral("结转数据"), "TeThemeButton1", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(carryButton_);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gauge1_);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Throws UserError when the rate is not a number; the window is then never created and its
    // creator has to catch it. Settings changed later do not reach a carry started from this
    // window.
    settings_ = ReadMonthEndSettings(*db_);

    connect(carryButton_, &QPushButton::clicked, this, &TForm38::carryClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

TForm38::~TForm38() = default;

void TForm38::carryClicked()
{
    try {
        // Each check reads every bill row: the window keeps its picture meanwhile.
        const BusyWork busy(this, QStringLiteral("正在结转，请稍候"));
        // An early refusal, before the operator is asked anything. CarryForwardMonth repeats both
        // checks under its lock, because another run or a debit file may come in while the
        // questions are open.
        if (MonthAlreadyCarried(*db_)) {
            warn(month_end_text::kAlreadyCarried, this);
            return;
        }
        if (const QString out = RowsOutAtTheBank(*db_); !out.isEmpty()) {
            warn(out, this);
            return;
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    if (!confirm(month_end_text::kBackupFirst, this) || !confirm(month_end_text::kConfirm, this))
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window keeps its picture and the gauge moves while the carry runs.
    const BusyWork busy(this, QStringLiteral("正在结转，请稍候"));
    MonthEndOptions options;
    options.reprice = checkBox1_->isChecked();
    options.progress = [this](int percent) {
        gauge1_->setValue(percent);
        // Draws the new value at once instead of waiting for the event loop to come round.
        gauge1_->repaint();
    };
    options.saving = [this] { announceOnGauge(gauge1_); };
    try {
        CarryForwardMonth(*db_, settings_, options);
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        // The carry is all or nothing, so the gauge goes back to empty and the button can start
        // another attempt.
        gauge1_->setValue(0);
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
    BillRowChanges::announce(); // the lists open meanwhile show the new month's rows
    info(month_end_text::kDone, this);
    accept();
}

} // namespace ravik
