#pragma once
// Registering a new customer with its meter: one bill row, one change-log row and the
// department's next meter number, all or nothing.
#include "core/db/db.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace ravik {

// The operands of the amount preview, as the boxes and labels show them.
struct AmountOperands {
    QString lastReading;    // Edit12
    QString reading;        // Edit8
    QString price;          // Label27
    QString sewageRate;     // ComboBox6
    QString additionalRate; // Label30
    QString resourceRate;   // Label31
    QString securityFee;    // ComboBox8
    QString sanitationFee;  // Label32
};

// The amount of a new meter: (price + sewage + additional + resource rate) x d + security +
// sanitation fee when d = reading - last reading is above 0, as a plain number; zeroText
// otherwise. Throws UserError naming the box that holds no number.
QString registrationAmount(const AmountOperands& a, const QString& zeroText = QStringLiteral("0.00"));

// Everything the registration window holds, as texts.
struct RegistrationForm {
    QString meterNo;       // Edit10
    int route = 1;         // SpinEdit1
    QString customerNo;    // Edit1
    QString name;          // ComboEdit3
    QString address;       // Edit3
    QString meterAddress;  // ComboEdit2
    QString phone;         // Edit4
    QString mobile;        // Edit11
    QString paymentMethod; // ComboBox3, SKFSK.FSHY
    QString bank;          // ComboBox7, BANKCODE.BANKNAME; empty for none
    QString account;       // Edit5
    QString holder;        // ComboEdit1
    QString taxNo;         // Edit7, logged only
    QString idCardNo;      // Edit6
    QString customerType;  // ComboBox1, YHXZK.HZHY
    QString waterUse;      // ComboBox4, YSXZK.SZHY
    QString meterSize;     // ComboBox2
    QString sanitationType; // ComboBox5, logged only
    QString sanitationCode = QStringLiteral("0"); // WFXZ of the last sanitation type chosen
    QDate readingDate;     // DateEdit2
    QDate openingDate;     // DateEdit1
    AmountOperands amount;
    QString baseVolume = QStringLiteral("0"); // Label33
    QString ceiling = QStringLiteral("0");    // Label34
};

// The row and the log text of a registration, every value converted and checked.
struct PreparedRegistration {
    QVariantMap billRow;
    QString logText;
    QString amountText; // what the amount box shows after the confirmation's amount rule
    qint64 meterNumber = 0;
    QDate logDay; // the change-log row's day
};

// The refusals, in the window's order, then every conversion and width. Throws UserError:
// "请选择交费方式!", "已经有此水表编号，请另外输入其它水表编号！", "本月行度不能为空！" and the
// conversion messages; nothing is written.
PreparedRegistration prepareRegistration(Db& db, const RegistrationForm& form, const QString& departmentCode,
                                         const QString& operatorName, const QDateTime& now);

// Writes the change-log row, the bill row (at the end of its route) and the department's next
// meter number in one transaction; the duplicate meter check is repeated under the lock.
// Returns the next meter number as the box shows it ("000124"), or empty when the department
// has no counter row.
QString saveRegistration(Db& db, PreparedRegistration prepared, const QString& departmentCode);

// The department's meter number as the box shows it: BMSBH left-filled with "0" to six
// characters; empty without a counter row.
QString currentMeterNumber(Db& db, const QString& departmentCode);

// Code-table look-ups of the window.
struct MeterSizeLimits {
    QString baseVolume = QStringLiteral("0");
    QString ceiling = QStringLiteral("0");
};
MeterSizeLimits meterSizeLimits(Db& db, const QString& meterSize, const QString& customerType);

} // namespace ravik
