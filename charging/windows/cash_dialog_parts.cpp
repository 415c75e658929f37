/*
 * Builds the input boxes shared by the cash dialogs and handles a refused tender. The date box
 * reads and writes the application-wide BusinessDate, so a date picked in one dialog is where the
 * next one starts.
 */
#include "charging/windows/cash_dialog_parts.h"

#include "charging/cash_payment.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace ravik {

QDateEdit* businessDateEdit(QWidget* parent)
{
    auto* date = new QDateEdit(parent);
    date->setObjectName(QStringLiteral("DateEdit1"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setCalendarPopup(true);
    const QDate business = QDate::fromString(appContext().BusinessDate, QStringLiteral("yyyy-MM-dd"));
    date->setDate(business.isValid() ? business : Clock::instance().today());
    // Connected after setDate, so falling back to today does not itself set the business date;
    // only a later change does.
    QObject::connect(date, &QDateEdit::dateChanged, date,
                     [](const QDate& d) { appContext().BusinessDate = d.toString(QStringLiteral("yyyy-MM-dd")); });
    return date;
}

QComboBox* paymentKindBox(QWidget* parent)
{
    auto* kind = new QComboBox(parent);
    kind->setObjectName(QStringLiteral("ComboBox1"));
    kind->setEditable(true);
    kind->addItems({QStringLiteral("现金收费"), QStringLiteral("现金支票")});
    return kind;
}

void refuseTendered(Money due, QLineEdit* tendered, QWidget* dialog)
{
    const QString refusal = TenderedRefusal(due, tendered->text());
    warn(refusal, dialog);
    tendered->setFocus();
    // The refusal text itself tells the cases apart, so both must come from the same message
    // function.
    if (refusal == InsufficientAmountMessage())
        tendered->clear();
    else
        tendered->selectAll(); // what was typed stays in sight to be put right
}

} // namespace ravik
