#pragma once
// The prints of one customer row: the payment receipt ("收据"), the two sides of the meter
// reader's card ("卡册正面", "卡册背面") and the account alone on the card front. A row is the
// current row of a customer list, keyed by lower-case column name (as readRecords gives it),
// from sf or from a month archive.
#include "core/db/db.h"
#include "core/report/report.h"

#include <QVariantMap>
#include <optional>

namespace ravik {

enum class CardSide { Front, Back };

// The card's book and page texts of a customer number: characters 1-3 and 4-7 as whole numbers,
// and the sub-number (characters 8-9) appended after "-" when it is not 0 ("012000105" gives
// "12" and "1-5"). nullopt for a number of five characters or fewer, or one whose parts are
// not digits: the template's texts then stay.
struct BookAndPage {
    QString book;
    QString page;
};
std::optional<BookAndPage> meterCardBookAndPage(const QString& customerNo);

// What a card shows. Optional texts leave the template's text when null.
struct MeterCardFields {
    QVariant useTypeName; // SZHY of the water-use type
    QString name;
    QString address;
    QVariant meterAddress; // sbdz
    QVariant phone;        // YHDH
    QString route;
    QString meterSize;
    QString meterNo;
    QString customerNo;
    QString account;
};

// Fills the card's text objects. With the long-name rule a name longer than 24 GBK bytes is set
// in 10 point. The registration and route-adjustment windows fill their cards through this too.
void fillMeterCard(Report& card, const MeterCardFields& fields, bool longNameRule);
// The fields of a bill row (the water-use type's name is looked up in YSXZK).
MeterCardFields meterCardFields(Db& db, const QVariantMap& row);

// The card of a row, filled and ready to print.
Report meterCardReport(Db& db, const QVariantMap& row, CardSide side);
// Prints the card at once on the current printer, without a dialog.
void PrintMeterCard(Db& db, const QVariantMap& row, CardSide side);
// The card front with the account alone ("memo1" emptied).
Report accountOnCardReport(const QVariantMap& row);
void PrintAccountOnCard(const QVariantMap& row);

// The receipt of a paid row (charge state 1, 2, 3, 4, 5 or 9); any other throws UserError
// "该户未收费不能打收据！" and prints nothing.
Report paymentReceiptReport(Db& db, const QVariantMap& row, const QString& department, const QString& operatorCode);
// Shows the receipt in the preview, from which the operator prints.
void PrintPaymentReceipt(Db& db, const QVariantMap& row, const QString& department, const QString& operatorCode,
                         QWidget* parent = nullptr);

} // namespace ravik
