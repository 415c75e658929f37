/*
 * Compares the text entered by a card reader with a list of authorised numbers and reports the
 * result to the opener through both the dialog result and a flag. The list comes in through the
 * constructor, so the dialog itself makes no query.
 */
#include "accounts/windows/id_card_dialog.h"

#include "core/ui/enter_chain.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ravik {

const char* const kCardNumberSetting = "ID卡号";

QStringList AuthorisedCardNumbers(Db& db)
{
    QStringList numbers;
    QSqlQuery q = db.query(QStringLiteral("select mt from base where sm=:s and mt is not null order by rid"),
                           {{":s", QString::fromUtf8(kCardNumberSetting)}});
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

// The empty text is refused first, so a blank settings row in the list cannot turn a bare Enter
// into a match.
bool isAuthorisedCard(const QStringList& authorised, const QString& typed)
{
    return !typed.isEmpty() && authorised.contains(typed);
}

IdCardDialog::IdCardDialog(Purpose purpose, QStringList authorised, bool* cardAccepted, QWidget* parent)
    : QDialog(parent)
    , authorised_(std::move(authorised))
    , cardAccepted_(cardAccepted)
{
    const bool add = purpose == Purpose::NewCustomer;
    setObjectName(add ? QStringLiteral("TForm2177") : QStringLiteral("TForm217"));
    setWindowTitle(add ? QStringLiteral("新增用户请划ID卡") : QStringLiteral("要修改保存,请划ID卡"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    setEnterAction(Edit1, [this] { entered(); });
}

void IdCardDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

// One entry decides: a wrong number closes the dialog and leaves the flag as it was. The flag
// pointer may be null, otherwise its target must outlive the dialog.
void IdCardDialog::entered()
{
    if (isAuthorisedCard(authorised_, Edit1->text())) {
        if (cardAccepted_)
            *cardAccepted_ = true;
        accept();
    } else {
        reject();
    }
}

} // namespace ravik
