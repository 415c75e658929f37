#pragma once
// The customer modification's checks, its change-log text and its save: every value of the form
// is converted and checked first, then the bill row and its change-log row are written in one
// transaction, so a refused save changes nothing and a saved change always has its log.
#include "core/db/db.h"

#include <QHash>
#include <QList>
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

// Writes the row (by rid) and appends the change-log row, all or nothing. Throws UserError.
void SaveCustomerChanges(Db& db, qint64 rid, const QVariantMap& columns, const QDate& today, const QString& logText);

} // namespace ravik
