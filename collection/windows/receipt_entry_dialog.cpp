/*
 * Holds the inputs and the wiring common to the receipt dialogs. The constructor loads the current
 * document, builds the inputs and connects the buttons to the virtual confirmEntry and
 * cancelEntry. Derived constructors then add their captions with addShown, which is why that part
 * of the layout starts empty. On confirming, a derived class calls input(), which may throw, so
 * the call belongs inside its try block.
 */
#include "collection/windows/receipt_entry_dialog.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QToolButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <climits>

namespace ravik {

ReceiptEntryDialog::ReceiptEntryDialog(const CollectionPeriod& period, qint64 documentRid, QWidget* parent)
    : QDialog(parent)
    , period_(period)
    , documentRid_(documentRid)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    // With a rid of 0, or when the row is gone, document_ stays empty and each lookup in it gives
    // a null value. Names are stored in upper case so that lookups do not depend on the case the
    // driver reports.
    if (documentRid_) {
        QSqlQuery q = db_->query(QStringLiteral("select * from %1 where rid = :r").arg(period_.documents()), {{":r", documentRid_}});
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                document_.insert(q.record().fieldName(i).toUpper(), q.value(i));
    }

    shown_ = new QGridLayout;
    date_ = new QDateEdit(Clock::instance().today(), this);
    date_->setObjectName(QStringLiteral("DateEdit1"));
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);
    // A whole-number box that keeps what is typed: "1.5" is refused with a message on
    // confirming rather than silently read as 15.
    fee_ = new QLineEdit(QStringLiteral("0"), this);
    fee_->setObjectName(QStringLiteral("SpinEdit1"));
    fee_->setAlignment(Qt::AlignRight);
    auto* feeUp = new QToolButton(this);
    feeUp->setObjectName(QStringLiteral("SpinEdit1Up"));
    feeUp->setArrowType(Qt::UpArrow);
    auto* feeDown = new QToolButton(this);
    feeDown->setArrowType(Qt::DownArrow);
    auto* feeRow = new QHBoxLayout;
    feeRow->setContentsMargins(0, 0, 0, 0);
    feeRow->setSpacing(0);
    feeRow->addWidget(fee_, 1);
    feeRow->addWidget(feeUp);
    feeRow->addWidget(feeDown);
    // Text that is not a whole number is left for the user to correct. The sum is checked in 64
    // bits, so 7 steps up to 8, while at 2147483647 the up button does nothing instead of
    // overflowing.
    const auto step = [this](int by) {
        bool ok = false;
        const int v = fee_->text().trimmed().toInt(&ok);
        if (ok && v + qint64(by) >= INT_MIN && v + qint64(by) <= INT_MAX)
            fee_->setText(QString::number(v + by));
    };
    connect(feeUp, &QToolButton::clicked, this, [step] { step(1); });
    connect(feeDown, &QToolButton::clicked, this, [step] { step(-1); });
    bank_ = new QComboBox(this);
    bank_->setObjectName(QStringLiteral("ComboBox1"));
    // Being editable, the box also accepts a code that is not in the list, both typed and from
    // setCurrentText below.
    bank_->setEditable(true);
    bank_->addItems(receivingBankCodes(*db_));
    bank_->setCurrentText(receivingBankOf(*db_, document_.value("KHYH").toString()));
    bankName_ = new QLabel(this);
    bankName_->setObjectName(QStringLiteral("Label_BANKNAME"));
    bankAccount_ = new QLabel(this);
    bankAccount_->setObjectName(QStringLiteral("Label_ZRZH"));

    auto* inputs = new QGridLayout;
    inputs->addWidget(new QLabel(QStringLiteral("回单日期："), this), 0, 0);
    inputs->addWidget(date_, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral("手续费："), this), 1, 0);
    inputs->addLayout(feeRow, 1, 1);
    inputs->addWidget(new QLabel(QStringLiteral("收款银行："), this), 2, 0);
    inputs->addWidget(bank_, 2, 1);
    inputs->addWidget(new QLabel(QStringLiteral("收款银行："), this), 3, 0);
    inputs->addWidget(bankName_, 3, 1);
    inputs->addWidget(new QLabel(QStringLiteral("银行账号："), this), 4, 0);
    inputs->addWidget(bankAccount_, 4, 1);

    auto* ok = new QPushButton(QStringLiteral("确认退出"), this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    auto* cancel = new QPushButton(QStringLiteral("取消退出"), this);
    cancel->setObjectName(QStringLiteral("BitBtn1"));
    // Buttons in a dialog are auto-default in Qt, so without this Enter in an input could press
    // one of them and end the entry early.
    for (QPushButton* b : {ok, cancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(shown_);
    all->addLayout(inputs);
    all->addLayout(buttons);

    connect(bank_, &QComboBox::currentTextChanged, this, &ReceiptEntryDialog::bankChanged);
    // The virtual call is made at click time, when the derived object is complete, so its override
    // runs even though the connection is made in the base constructor.
    connect(ok, &QPushButton::clicked, this, [this] { confirmEntry(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelEntry(); });
    // The combo box got its text before its signal was connected, so the first name and account
    // have to be filled in here.
    if (const auto acct = receivingBankAccount(*db_, bank_->currentText())) {
        bankName_->setText(acct->name);
        bankAccount_->setText(acct->account);
    }
}

ReceiptEntryDialog::~ReceiptEntryDialog() = default;

// Each call takes the next free row, so the order of the calls is the order on screen. The label
// is also remembered with its caption for shownText.
void ReceiptEntryDialog::addShown(const QString& caption, const QString& value)
{
    const int row = shown_->rowCount();
    shown_->addWidget(new QLabel(caption, this), row, 0);
    auto* v = new QLabel(value, this);
    shown_->addWidget(v, row, 1);
    values_.append({caption, v});
}

// If a caption was added twice the first one wins; an unknown caption gives an empty string.
QString ReceiptEntryDialog::shownText(const QString& caption) const
{
    for (const auto& [c, label] : values_)
        if (c == caption)
            return label->text();
    return {};
}

// Runs on every change of the text, so also for half-typed codes. A UserError is caught here
// because exceptions must not escape from a slot into Qt's event loop.
void ReceiptEntryDialog::bankChanged()
{
    // An unknown code leaves the shown bank as it was.
    try {
        if (const auto acct = receivingBankAccount(*db_, bank_->currentText())) {
            bankName_->setText(acct->name);
            bankAccount_->setText(acct->account);
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

ReceiptInput ReceiptEntryDialog::input() const
{
    const QString typed = fee_->text().trimmed();
    bool ok = true;
    // An empty box counts as a fee of 0. Text such as "abc", or a number too large for an int,
    // makes toInt clear ok and is refused below.
    const int fee = typed.isEmpty() ? 0 : typed.toInt(&ok);
    if (!ok) {
        fee_->setFocus();
        fee_->selectAll();
        throw UserError(QStringLiteral("手续费必须是整数！"));
    }
    return {date_->date(), fee, bank_->currentText().trimmed(), appContext().OperatorName};
}

} // namespace ravik
