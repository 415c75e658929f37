/*
 * Shows one bill row with its readings, fees and arrears, takes the tender and the document
 * numbers, and hands the payment to PayCash. The private copy bill_ is the shared state: the
 * labels, the change and the submitted input are worked out from it. Confirming gathers the
 * controls through input(), and on success the next invoice and receipt numbers go back to the
 * counter screen's station, which prefills the next dialog. When the payment finds a changed
 * amount, bill_ is replaced by the row as it now stands and the dialog stays open for another
 * confirmation.
 */
#include "charging/windows/cash_payment_window.h"

#include "charging/windows/cash_dialog_parts.h"
#include "core/ui/number_box.h"
#include "charging/windows/counter_window.h"
#include "core/app_context.h"
#include "core/config/ini_file.h"
#include "core/platform/clock.h"
#include "core/report/printers.h"
#include "core/text/figures.h"
#include "core/text/number_format.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"
#include "printing/document_numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace {

// Amounts with their cents, the price with the decimals it has (as the invoice prints it), the
// rest as stored.
QString shown(const ChargeRow& r, const char* column, bool money = false)
{
    const QString c = QString::fromLatin1(column);
    // A NULL column gives a blank label, so a missing value does not look like a stored zero.
    if (r.isNull(c))
        return QString();
    if (money)
        return columnFigureText(c, r.number(c));
    // Text columns are read as text; the other types go through plain(), which must not be handed
    // a string column such as a name or address.
    return r.value(c).typeId() == QMetaType::QString ? r.text(c) : r.plain(c);
}

} // namespace

// Takes the row selected in the screen's list. currentRow() does not check the selection, so the
// caller must make sure there is one first.
TForm33::TForm33(TForm31* screen, QWidget* parent)
    : TForm33(screen, screen->currentRow(), parent)
{
}

// Builds the window from top to bottom. bill_ is set in the initializer list because the lookups,
// the labels and the amount due read it while the controls are being made.
TForm33::TForm33(TForm31* screen, const ChargeRow& bill, QWidget* parent)
    : QDialog(parent)
    , screen_(screen)
    , bill_(bill)
{
    setObjectName(QStringLiteral("TForm33"));
    setWindowTitle(QStringLiteral("现金收费"));
    const AppContext& ctx = appContext();
    Db& db = screen->db();
    // Turns a code of the bill into its display text. A code without a matching row gives an empty
    // label instead of an error.
    auto lookup = [&db](const QString& sql, const QVariant& key) {
        const QVariant v = db.scalar(sql, {{QStringLiteral(":a"), key}});
        return v.isValid() ? v.toString().trimmed() : QString();
    };

    auto* layout = new QVBoxLayout(this);
    auto* display = new QGridLayout;
    layout->addLayout(display);
    int cell = 0;
    auto add = [&](const QString& label, const QString& value) {
        // Four label and value pairs fill a grid row, each pair taking two grid columns. For cell
        // 5 the row is 5 / 4 = 1 and the column (5 % 4) * 2 = 2, so the label sits in column 2 and
        // its value in column 3.
        const int row = cell / 4, col = (cell % 4) * 2;
        display->addWidget(new QLabel(label, this), row, col, Qt::AlignRight);
        auto* v = new QLabel(value, this);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        display->addWidget(v, row, col + 1);
        ++cell;
        return v;
    };
    // The row's own values, shown again when the payment finds the row changed.
    auto addColumn = [&](const QString& label, const char* column, bool money = false) {
        // The label starts empty and is remembered with its column, so showBill() can fill it now
        // and again later. The column is kept as a bare pointer, so it has to be a string literal
        // or something else that outlives the dialog.
        shown_.append({add(label, QString()), column, money});
    };
    addColumn(QStringLiteral("用户名称："), "YHMC");
    addColumn(QStringLiteral("用户地址："), "YHDZ");
    addColumn(QStringLiteral("水表地址："), "SBDZ");
    addColumn(QStringLiteral("联系电话："), "YHDH");
    addColumn(QStringLiteral("用户编号："), "YHBH");
    addColumn(QStringLiteral("水表编号："), "SBBH");
    addColumn(QStringLiteral("线路编号："), "XLBH");
    add(QStringLiteral("收款方式："), lookup(QStringLiteral("select FSHY from SKFSK where SKFS=:a"), bill_.value("SKFS")));
    add(QStringLiteral("用水性质："), lookup(QStringLiteral("select SZHY from YSXZK where YSXZ=:a"), bill_.text("YSXZ")));
    add(QStringLiteral("用户性质："), lookup(QStringLiteral("select HZHY from YHXZK where KHXZ=:a"), bill_.value("YHXZ")));
    addColumn(QStringLiteral("滞纳月数："), "ZNYF");
    addColumn(QStringLiteral("上月行度："), "SYXD");
    addColumn(QStringLiteral("本月行度："), "BYXD");
    addColumn(QStringLiteral("换表水量："), "HBSL");
    addColumn(QStringLiteral("欠费水量："), "QFSL");
    addColumn(QStringLiteral("本月用水："), "BYYS");
    addColumn(QStringLiteral("实收水量："), "SSSL");
    addColumn(QStringLiteral("滞纳金额："), "ZNJ", true);
    addColumn(QStringLiteral("收费金额："), "SSJE", true);
    addColumn(QStringLiteral("用水单价："), "SFDJ", true);
    const auto& names = ctx.FeeNames;
    // Ties an index in FeeNames to the columns for the fee, its arrears and its penalty. The
    // counter list pairs index 0 with WSCLF, 1 with WSF and 2 with AQF in the same way, so a
    // change to the pairing has to be made in both places. The entries stand in display order,
    // which is why 2 comes before 1.
    const std::pair<int, std::array<const char*, 3>> fees[] = {
        {0, {"WSCLF", "WSCQF", "WSCZNJ"}}, {2, {"AQF", "AQQF", "AQZNJ"}}, {1, {"WSF", "WSQF", "WSZNJ"}}};
    for (const auto& [fee, columns] : fees) {
        addColumn(names[size_t(fee)] + ":", columns[0], true);
        addColumn(names[size_t(fee)] + "欠费:", columns[1], true);
        addColumn(names[size_t(fee)] + "违约金:", columns[2], true);
    }
    addColumn(QStringLiteral("拆装费："), "CZF", true);
    addColumn(QStringLiteral("消防水费："), "XFJE", true);
    // Has to follow the last addColumn() call: a column registered later would stay blank until
    // the bill is shown again.
    showBill();
    add(QStringLiteral("基本底数:"), QStringLiteral("0"));
    add(QStringLiteral("最大用水:"), QStringLiteral("0"));
    add(QStringLiteral("收费员："), ctx.OperatorName);

    auto* inputs = new QGridLayout;
    layout->addLayout(inputs);
    // The amount due as 收费金额 shows it, two decimals: the change is worked out against it.
    tendered_ = new NumberBox(AmountDue(bill_).format00(), 2, this);
    tendered_->setObjectName(QStringLiteral("Edit1"));
    change_ = new QLabel(format00(0), this); // money, before any tender too
    change_->setObjectName(QStringLiteral("StaticText54"));
    // Both number boxes start from the station's current numbers. Typing here changes the boxes
    // alone; the station is updated after a successful payment in confirm().
    receipt_ = new NumberBox(screen->station().receiptNo, 0, this);
    receipt_->setObjectName(QStringLiteral("Edit2"));
    invoice_ = new NumberBox(screen->station().invoiceNo, 0, this);
    invoice_->setObjectName(QStringLiteral("Edit3"));
    date_ = businessDateEdit(this);
    kind_ = paymentKindBox(this);
    inputs->addWidget(new QLabel(QStringLiteral("客支金额："), this), 0, 0);
    inputs->addWidget(tendered_, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral("找回金额："), this), 0, 2);
    inputs->addWidget(change_, 0, 3);
    inputs->addWidget(new QLabel(QStringLiteral("代收票号："), this), 1, 0);
    inputs->addWidget(numberWithSpin(receipt_, "SpinButton1", this), 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("发票编号："), this), 1, 2);
    inputs->addWidget(numberWithSpin(invoice_, "SpinButton2", this), 1, 3);
    inputs->addWidget(new QLabel(QStringLiteral("汇总月份："), this), 2, 0);
    inputs->addWidget(date_, 2, 1);
    inputs->addWidget(new QLabel(QStringLiteral("收费方式："), this), 2, 2);
    inputs->addWidget(kind_, 2, 3);
    connect(tendered_, &QLineEdit::returnPressed, this, &TForm33::computeChange);

    auto* print = new QGroupBox(QStringLiteral("是否打印"), this);
    auto* pl = new QGridLayout(print);
    printInvoice_ = new QCheckBox(QStringLiteral("打印发票"), print);
    printInvoice_->setObjectName(QStringLiteral("CheckBox1"));
    printInvoice_->setChecked(true);
    // Prefilled from the settings, but input() reads the box itself, so a number typed here
    // applies to this payment even when it is not saved.
    invoicePrinter_ = new QLineEdit(ctx.Ini.InvoicePrinterNo, print);
    invoicePrinter_->setObjectName(QStringLiteral("Edit4"));
    printReceipt_ = new QCheckBox(QStringLiteral("打印代收票"), print);
    printReceipt_->setObjectName(QStringLiteral("CheckBox2"));
    printReceipt_->setChecked(true);
    receiptPrinter_ = new QLineEdit(ctx.Ini.ReceiptPrinterNo, print);
    receiptPrinter_->setObjectName(QStringLiteral("Edit5"));
    auto* save = new QPushButton(QStringLiteral("打印机号保存"), print);
    save->setObjectName(QStringLiteral("BitBtn1"));
    auto* list = new QPushButton(QStringLiteral("打印机列表"), print);
    list->setObjectName(QStringLiteral("BitBtn2"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // press one of them. Enter in the tender box must just compute the change.
    for (QPushButton* b : {save, list})
        b->setAutoDefault(false);
    pl->addWidget(printInvoice_, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("打印机号"), print), 0, 1);
    pl->addWidget(invoicePrinter_, 0, 2);
    pl->addWidget(printReceipt_, 1, 0);
    pl->addWidget(new QLabel(QStringLiteral("打印机号"), print), 1, 1);
    pl->addWidget(receiptPrinter_, 1, 2);
    pl->addWidget(save, 0, 3);
    pl->addWidget(list, 1, 3);
    layout->addWidget(print);
    connect(save, &QPushButton::clicked, this, &TForm33::savePrinters);
    connect(list, &QPushButton::clicked, this, &TForm33::listPrinters);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("TeThemeButton1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("TeThemeButton2"));
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // From 客支金额 the clerk reaches 收费方式 and then 确认; the numbers and printers below are
    // set once a shift and come after.
    setTabOrder(tendered_, kind_);
    setTabOrder(kind_, ok);
    setTabOrder(ok, cancel);
    connect(ok, &QPushButton::clicked, this, &TForm33::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm33::~TForm33() = default;

// The change as displayed: zero until computeChange() succeeds, and zero again after confirm() has
// met a changed amount.
QString TForm33::changeText() const
{
    return change_->text();
}

void TForm33::showEvent(QShowEvent* e)
{
    // The focus is set on showing, so the clerk can type the tender at once, whatever control
    // would otherwise come first.
    QDialog::showEvent(e);
    tendered_->setFocus();
}

void TForm33::showBill()
{
    for (const Shown& s : shown_)
        s.label->setText(shown(bill_, s.column, s.money));
}

// Works out the change from the typed tender and the bill held here. An empty result from
// ChangeFor means the tender cannot be accepted; the refusal is then given with the amount due and
// the box to correct. Nothing is stored, and confirm() does not depend on this having run.
void TForm33::computeChange()
{
    if (const auto change = ChangeFor(bill_, tendered_->text())) {
        change_->setText(change->format00());
        // The button is a local of the constructor, so it is found by its object name. Renaming it
        // there would silently stop the focus from moving on.
        if (auto* ok = findChild<QPushButton*>(QStringLiteral("TeThemeButton1")))
            ok->setFocus();
        return;
    }
    refuseTendered(AmountDue(bill_), tendered_, this);
}

// Collects what PayCash needs at the moment of confirming. The amounts and numbers are passed as
// typed, without parsing or checks here.
CashPaymentInput TForm33::input() const
{
    const AppContext& ctx = appContext();
    CashPaymentInput in;
    in.bill = bill_;
    in.tendered = tendered_->text();
    in.paymentKind = kind_->currentText();
    in.invoiceBox = invoice_->text();
    in.receiptBox = receipt_->text();
    in.businessDate = date_->date();
    in.printInvoice = printInvoice_->isChecked();
    in.printReceipt = printReceipt_->isChecked();
    in.invoicePrinter = invoicePrinter_->text();
    in.receiptPrinter = receiptPrinter_->text();
    in.station = screen_->station();
    in.departmentCode = ctx.DepartmentCode;
    in.operatorName = ctx.OperatorName;
    in.operatorCode = ctx.OperatorCode;
    // The actual time of the payment, separate from businessDate, which the clerk may have set to
    // another day.
    in.now = Clock::instance().now();
    return in;
}

// Submits the payment and closes the dialog once it is stored. The error paths return before the
// station's numbers are touched, so the clerk can correct the input and confirm again, and input()
// is gathered afresh for that attempt.
void TForm33::confirm()
{
    CashPaymentResult result;
    // The waiting notice lives inside the try block. It is destroyed before a handler runs, so a
    // warning appears after the notice has ended.
    try {
        // Waiting for another station (a month-end), the window stays painted and says so.
        const WaitingWork waiting(this);
        result = PayCash(screen_->db(), input());
    } catch (const LockWaitError& e) {
        warn(BusyWork::gaveUpText(e.message()), this);
        return; // nothing was written; the dialog stays open
    } catch (const AmountChangedError& e) {
        // Shown as the row now stands; the clerk takes the new amount and confirms again.
        bill_ = e.bill;
        showBill();
        // The change shown was worked out against the old amount and no longer holds.
        change_->setText(format00(0));
        warn(e.message(), this);
        tendered_->setFocus();
        // With the old tender selected, the next typed figure replaces it instead of being
        // appended.
        tendered_->selectAll();
        return;
    } catch (const UserError& e) {
        warn(e.message(), this);
        return; // nothing was written; the dialog stays open
    }
    // Reached when PayCash has returned normally. Storing the next numbers on the screen's station
    // makes the following payment start from them.
    screen_->station().invoiceNo = result.payment.nextInvoiceNo;
    screen_->station().receiptNo = result.payment.nextReceiptNo;
    // Print failures come back as a list rather than as an exception because the money is already
    // booked. They are reported and the dialog still closes; leaving it open would invite a second
    // payment of the same bill.
    for (const QString& error : result.printErrors)
        warn(QStringLiteral("收费已保存，但打印未完成：") + error, this);
    accept();
}

// The settings in memory are changed before the file is written, so the new numbers hold for the
// running program even when saving fails and the warning appears.
void TForm33::savePrinters()
{
    AppContext& ctx = appContext();
    ctx.Ini.InvoicePrinterNo = invoicePrinter_->text();
    ctx.Ini.ReceiptPrinterNo = receiptPrinter_->text();
    try {
        SaveIniValues(ctx.Ini, ctx.ProgramFolder);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The number in brackets is the printer's position in PrinterNames(), counted from 0. Two printers
// A and B are listed as A(0) and B(1), and that number is what the clerk enters in the printer
// boxes.
void TForm33::listPrinters()
{
    QString text;
    const QStringList names = PrinterNames();
    for (int i = 0; i < names.size(); ++i)
        text += names[i] + "(" + QString::number(i) + ")\n";
    text += QStringLiteral("\n括号内就是对应的打印机号，将打印机号输入到打印机号保存");
    info(text, this);
}

} // namespace ravik
