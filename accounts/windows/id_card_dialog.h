#pragma once
// The ID-card dialog: a supervisor swipes a card (the reader types its number and Enter) before
// a new customer or a guarded change is saved. One class, two captions.
#include "core/db/db.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;

namespace ravik {

// AuthorisedCardNumbers: the card numbers of the settings rows "ID卡号" (one number per row,
// in MT), compared whole and exactly.
extern const char* const kCardNumberSetting;
QStringList AuthorisedCardNumbers(Db& db);
bool isAuthorisedCard(const QStringList& authorised, const QString& typed);

class IdCardDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        NewCustomer,  // TForm2177 "新增用户请划ID卡", opened by the registration window
        Modification, // TForm217 "要修改保存,请划ID卡", opened by the modification form
    };
    // cardAccepted is the opener's flag; the dialog only ever sets it to true.
    IdCardDialog(Purpose purpose, QStringList authorised, bool* cardAccepted, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void entered();

    QStringList authorised_;
    bool* cardAccepted_;
    QLineEdit* Edit1;
};

} // namespace ravik
