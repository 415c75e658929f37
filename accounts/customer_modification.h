#pragma once
// The customer modification's checks, its change-log text and its save: every value of the form
// is converted and checked first, then the bill row and its change-log row are written in one
// transaction, so a refused save changes nothing and a saved change always has its log.
#include "core/db/db.h"
#include "core/util/user_error.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QTime>
#include <QVariantMap>

namespace ravik {

// The confirmation's refusals; empty texts pass.
QString MobileRefusal(const QString& mobile);
QString LateFeeRefusal(const QString& securityRate, const QString& securityLateFee, const QString& sanitationRate,
                       const QString& sanitationLateFee);
// The account-holder name of a savings-debit customer: at most 88 GBK bytes.
QString HolderNameRefusal(const QString& paymentMethod, const QString& holderName);

// One compared entry of the change log.
struct LoggedValue {
    QString label; // "编号:" ...
    QString atLoad;
    QString now;
};
// "表号:" meter "," "；" operator panel "；修改时间:" time, then "label old>new;" for each changed
// entry. At most 500 characters: the changes are cut, never the heading.
QString ChangeLogText(const QString& meterNo, const QString& operatorPanel, const QString& time,
                      const QList<LoggedValue>& values);

// The texts of the form's boxes by control name (Edit1 ... Label63, SpinEdit1, SpinEdit2,
// CheckBox1 "1"/"0"), plus the kept sanitation-fee type code "WFXZ" and ceiling "LSGW".
using ModificationTexts = QHash<QString, QString>;

// The sf columns the save writes, converted and checked (width, number); the codes looked up by
// their names. Throws UserError naming the box that cannot be stored. loadedReading is the row's
// reading at load (-1 for a meter not read this month).
QVariantMap ModificationColumns(Db& db, const ModificationTexts& texts, double loadedReading, const QDate& today);

// The save was refused because another workstation changed the row's money or charge state
// after the form loaded it; the message names what changed.
class RowChangedError : public UserError {
public:
    using UserError::UserError;
};

// The money columns and the charge state a save refuses to write over, with the names the
// refusal gives them ("SSJE" -> "应收金额").
const QList<QPair<QString, QString>>& guardedColumns();

// Writes the columns whose value differs from the row as the form loaded it (`loaded`, keyed by
// lower-case column name) and appends the change-log row, all or nothing. In its transaction the
// row is re-read under its lock: when a guarded column no longer holds what the form loaded, or a
// column the clerk changed was changed by another workstation too (to another value), nothing is
// written and RowChangedError names each change ("违约金 0.00>5.00", "联系电话 05551111>05552222").
// Columns the clerk did not change are never written, so another workstation's change of them
// stays. A reading typed for a meter not read this month (BYXD -1 at load) is taken as every typed
// reading is (startTypedReading): refused, named, while the payment is out at the bank or in
// collection; a row paid this month starts over, its charges worked out again by the form's rule
// without the arrears and late fees the payment took. Throws UserError.
void SaveCustomerChanges(Db& db, qint64 rid, const QVariantMap& loaded, const QVariantMap& columns, const QDate& today,
                         const QString& logText);

// The time of day as the change log writes it, at registration and modification alike ("9:05:12").
QString ChangeLogTime(const QTime& time);

} // namespace ravik
