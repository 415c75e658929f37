/*
 * Asks for a range of two amounts and keeps them as Money for whoever opened the dialog. The base
 * constructor builds the boxes and leads Enter from the first box to the second and on to the
 * button, whose click runs find. The amounts are stored and the dialog accepted only when both
 * texts parse, so from() and to() are meant to be read after acceptance. The two subclasses add
 * just an object name each.
 */
#include "collection/windows/amount_filter_dialog.h"

#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

AmountFilterDialog::AmountFilterDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("托收筛选"));
    auto* group = new QGroupBox(QStringLiteral("金额筛选条件"), this);
    auto* from = new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, group);
    auto* to = new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, group);
    for (NumberBox* box : {from, to})
        box->setNegativeAllowed(true);
    from_ = from;
    from_->setObjectName(QStringLiteral("Edit1"));
    to_ = to;
    to_->setObjectName(QStringLiteral("Edit2"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(from_);
    row->addWidget(new QLabel(QStringLiteral("至"), group));
    row->addWidget(to_);
    auto* button = new QPushButton(QStringLiteral("查找"), this);
    button->setObjectName(QStringLiteral("BitBtn1"));
    // With auto-default off, QDialog does not click the button on Enter in an amount box, so Enter
    // only moves the focus as connected below.
    button->setAutoDefault(false);
    auto* all = new QVBoxLayout(this);
    all->addWidget(group);
    all->addWidget(button, 0, Qt::AlignRight);
    connect(from_, &QLineEdit::returnPressed, to_, [this] { to_->setFocus(); to_->selectAll(); });
    connect(to_, &QLineEdit::returnPressed, button, [button] { button->setFocus(); });
    connect(button, &QPushButton::clicked, this, &AmountFilterDialog::find);
}

void AmountFilterDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    from_->setFocus();
}

void AmountFilterDialog::find()
{
    // Both texts are checked before either field is set, so a bad second amount leaves fromAmount_
    // unchanged as well.
    for (QLineEdit* box : {from_, to_}) {
        if (!Money::parse(box->text(), Rounding::HalfAwayFromZero)) {
            // The list stays as it was; the clerk corrects the amount.
            warn(QStringLiteral("“%1”不是有效的金额！").arg(box->text()), this);
            box->setFocus();
            return;
        }
    }
    fromAmount_ = *Money::parse(from_->text(), Rounding::HalfAwayFromZero);
    toAmount_ = *Money::parse(to_->text(), Rounding::HalfAwayFromZero);
    accept();
}

TForm129::TForm129(QWidget* parent)
    : AmountFilterDialog(parent)
{
    setObjectName(QStringLiteral("TForm129"));
}

TForm1299::TForm1299(QWidget* parent)
    : AmountFilterDialog(parent)
{
    setObjectName(QStringLiteral("TForm1299"));
}

} // namespace ravik
