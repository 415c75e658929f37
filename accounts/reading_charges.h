#pragma once
// The charge rules that turn a new reading into consumption and amounts. Each window that
// takes readings keeps its own rule (base volume floor, which columns count), so each is a
// function of its own over the same operands.
#include "core/text/money.h"

#include <QVariantMap>

namespace ravik {

class Db;

// The columns of a bill row a charge rule reads.
struct ChargeOperands {
    Money SYXD, JBDS, QFSL, SFDJ, FJFL, WSCLFL, AQFL, WSFL, CZF;
    Money ZNJ, WSQF, WSZNJ, AQQF, AQZNJ, WSCZNJ, WSCQF; // arrears and late fees
    Money XFJE, XFQF; // the share of a fire meter's water and its arrears, owed with the reading
    static ChargeOperands of(const QVariantMap& row); // keys in lower case, as readRecords gives them
    Money arrears() const { return ZNJ + WSQF + WSZNJ + AQQF + AQZNJ + WSCZNJ + WSCQF; }
};

// The columns a rule writes.
struct ChargeResult {
    Money BYXD, HBSL, BYYS, BYSF, SSSL, AQF, WSF, FJF, WSCLF, SSJE;
    QVariantMap columns() const; // upper-case column -> double
};

// Manual reading entry: a reading below the previous one is a changed meter (reading plus old
// meter volume); consumption is at least the base volume; the amount leaves CZF out.
ChargeResult manualEntryCharge(const ChargeOperands& row, Money reading, Money oldMeterVolume);

// The review windows' edit dialogs: no base-volume floor; the amount counts CZF.
ChargeResult reviewEditCharge(const ChargeOperands& row, Money reading, Money oldMeterVolume);

// A number typed into a box: throws UserError "“x”不是有效的数字！" when it is none.
Money typedNumber(const QString& text);

// Inside the caller's transaction: the bill row `loaded` (as a window listed it, with its rid)
// re-read under its lock. Throws UserError naming the meter when the row is gone, or when its
// reading state CBBZ or charge state SFBZ is no longer what the window loaded: another
// workstation read the meter or took its payment meanwhile, and the reading must not rewrite
// the charges of that bill.
QVariantMap lockRowAsLoaded(Db& db, const QVariantMap& loaded);

// A new reading never puts a new charge under a paid mark. A row whose payment is still out (sent
// to the bank, SFBZ 6; in collection, 7) takes no reading: the file or document holds what it owed.
// Answers why ("已送银行划款，等待银行返回"), empty for any other row.
QString readingRefusedWhilePaymentOut(const QVariantMap& row);

// The read-back's rule for a row already paid this month (SFBZ above 0) that takes its first
// reading: the payment took everything the row owed, so the row starts over, unpaid, with only the
// new reading's charges owed. Zeroes the charge state, arrears and late fees in `row` (lower-case
// keys) and answers them as upper-case columns to write; an unpaid row is left alone (empty answer).
QVariantMap startOverPaidRow(QVariantMap& row);

// Every reading typed for a meter (manual entry, the modification window) starts here, on the
// row as read under its lock: a row whose payment is out is refused, naming the meter
// ("水表000001已送银行划款，等待银行返回，本次读数未保存！"); a row paid this month starts over
// (startOverPaidRow). Answers the columns to write before the reading's own charges; `row` is
// changed as startOverPaidRow changes it.
QVariantMap startTypedReading(QVariantMap& row);

// The review edit of a row that is paid or whose payment is out: refused, naming the meter and
// the charge state, since the new charge would stand under the paid mark or beside money already
// taken for the old reading.
void refusePaidRowEdit(const QVariantMap& row);

} // namespace ravik
