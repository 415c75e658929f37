/*
 * Collects one cash payment for the whole basket of the counter window and hands it to PayBasket.
 * The total is taken once, when the dialog is built; invoice and receipt numbers start from the
 * window's station record and are written back to it after a successful payment. Enter in the
 * tendered box only computes the change, while confirm gathers all boxes afresh and does the
 * paying. A refusal leaves the dialog open with its entries; success closes it.
 */
#include "charging/windows/basket_payment_window.h"

#include "core/ui/number_box.h"
#include "charging/basket_payment.h"
#include "charging/windows/cash_dialog_parts.h"
#include "charging/cash_payment.h"
#include "charging/windows/counter_window.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/text/number_format.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ravik {

TForm333::TForm333(TForm31* screen, QWidget* parent)
    : QDialog(parent)
    , screen_(screen)
    , total_(screen->basketTotalText())
{
    setObjectName(QStringLiteral("TForm333"));
    setWindowTitle(QStringLiteral("多户现金收费"));
    const AppContext& ctx = appContext();
    // A blank or non-numeric setting becomes printer 0.
    invoicePrinter_ = ctx.Ini.InvoicePrinterNo.trimmed().toInt();
    receiptPrinter_ = ctx.Ini.ReceiptPrinterNo.trimmed().toInt();

    auto* g = new QGridLayout(this);
    kind_ = paymentKindBox(this);
    receipt_ = new NumberBox(screen->station().receiptNo, 0, this);
    receipt_->setObjectName(QStringLiteral("Edit2"));
    invoice_ = new NumberBox(screen->station().invoiceNo, 0, this);
    invoice_->setObjectName(QStringLiteral("Edit3"));
    date_ = businessDateEdit(this);
    tendered_ = new NumberBox(total_, 2, this);
    tendered_->setObjectName(QStringLiteral("Edit1"));
    change_ = new QLabel(format00(0), this); // money, before any tender too
    change_->setObjectName(QStringLiteral("StaticText54"));
    int row = 0;
    auto add = [&](const QString& label, QWidget* w) {
        g->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        g->addWidget(w, row++, 1);
    };
    add(QStringLiteral("收费方式："), kind_);
    add(QStringLiteral("代收票号："), numberWithSpin(receipt_, "SpinButton1", this));
    add(QStringLiteral("发票编号："), numberWithSpin(invoice_, "SpinButton2", this));
    add(QStringLiteral("汇总月份："), date_);
    add(QStringLiteral("客支金额："), tendered_);
    add(QStringLiteral("找回金额："), change_);
    add(QStringLiteral("收费员："), new QLabel(ctx.OperatorName, this));
    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    // Push buttons in a dialog are auto-default, so Enter in the tendered box would also click
    // one; with this off it only runs computeChange.
    for (QPushButton* b : {ok, cancel})
        b->setAutoDefault(false);
    g->addWidget(ok, row, 0);
    g->addWidget(cancel, row, 1);
    connect(tendered_, &QLineEdit::returnPressed, this, &TForm333::computeChange);
    connect(ok, &QPushButton::clicked, this, &TForm333::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm333::~TForm333() = default;

QString TForm333::changeText() const
{
    return change_->text();
}

void TForm333::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    tendered_->setFocus();
}

void TForm333::computeChange()
{
    // An empty result means the tendered text was refused; refuseTendered then works out the
    // message from the same total. On success the focus moves to the confirm button.
    if (const auto change = BasketChange(total_, tendered_->text())) {
        change_->setText(change->format00());
        if (auto* ok = findChild<QPushButton*>(QStringLiteral("BitBtn1")))
            ok->setFocus();
        return;
    }
    refuseTendered(Money::parse(total_, Rounding::HalfAwayFromZero).value_or(Money()), tendered_, this);
}

void TForm333::confirm()
{
    const AppContext& ctx = appContext();
    // The tendered text goes in as typed, so confirming without pressing Enter first does not
    // depend on the change label.
    BasketPaymentInput in;
    in.tendered = tendered_->text();
    in.basketTotal = total_;
    in.paymentKind = kind_->currentText();
    in.invoiceBox = invoice_->text();
    in.receiptBox = receipt_->text();
    in.businessDate = date_->date();
    in.invoicePrinter = invoicePrinter_;
    in.receiptPrinter = receiptPrinter_;
    in.station = screen_->station();
    in.departmentCode = ctx.DepartmentCode;
    in.operatorName = ctx.OperatorName;
    in.operatorCode = ctx.OperatorCode;
    in.now = Clock::instance().now();
    BasketPaymentResult r;
    try {
        // Waiting for another station (a month-end), the window stays painted and says so.
        const WaitingWork waiting(this);
        // Either exception returns before the station's numbers are touched, so the clerk can try
        // again with the same ones.
        r = PayBasket(screen_->db(), in);
    } catch (const LockWaitError& e) {
        warn(BusyWork::gaveUpText(e.message()), this);
        return;
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    // The next numbers are stored first, so that they are in place when basketPaid runs on the
    // counter window.
    screen_->station().invoiceNo = r.nextInvoiceNo;
    screen_->station().receiptNo = r.nextReceiptNo;
    screen_->basketPaid();
    // The payment is already done here: a report is only shown, and the dialog is accepted either
    // way.
    if (const QString report = BasketPaymentReport(r); !report.isEmpty())
        warn(report, this);
    accept();
}

} // namespace ravik
