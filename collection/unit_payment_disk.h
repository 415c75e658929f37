#pragma once
// The unit-payment disk: every unpaid bill row paid by a paying unit (SKFS 10) is settled as
// paid in cash with its cash-journal row, and listed in a day file for the paying unit.
#include "collection/sent_files.h"
#include "core/text/money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

namespace ravik {

class Db;

struct UnitPaymentTotals {
    bool hasVolume = false; // false when no unit-paid row has an amount due
    double volume = 0;
    double amount = 0;
    int count = 0;
};
// Volume, amount and count of the unit-paid rows with an amount due, any charge state.
UnitPaymentTotals CountUnitPayments(Db& db);
// "用水量：" + volume as a whole number + ",总金额" + the amount's short form.
QString UnitPaymentPreviewText(const UnitPaymentTotals& totals);

// "JE" + yymmd + ".TXT" in txt/, and the disk copy "YZFP" + yymmd + ".TXT".
QString UnitPaymentFileName(const QDate& day);
QString UnitPaymentDiskName(const QDate& day);

struct UnitPaymentRun {
    QString departmentCode;
    QString operatorName;
    QDate businessDate; // SFRQ of the journal rows
    QDateTime now;      // the day file's date, the journal month and the time of day
    std::function<void()> settled = {};   // the rows marked, before the commit (a test stops there)
    std::function<void()> committed = {}; // between the commit and the file's rename (a test stops there)
};

struct UnitPaymentResult {
    QString path;
    int rows = 0;
    bool kept = false; // nothing new to settle: today's file with its rows stays as it was
    QString restored;  // the message for day files written again (empty when none was lost)
    qint64 fileId = 0; // the record of the day file
};

// Settles every row of "Skfs=10 and ssje>0 and sfbz=0": appends its journal row to xjk<month of
// now> (FPBH "88888888", ZFFS 1, ZRYH "100"), sets SFBZ 2 and writes its line; then the closing
// 0x10 line. One transaction that holds the rows under a lock, so two workstations never settle
// a row twice, and that records the day file with its rows (fswj, fswjmx); the day file is put in
// place after the commit, and a file that cannot be takes the settlement back. Today's file that
// lists settled rows is never replaced: with nothing new it stays (kept), with new rows the run
// is refused. With nothing to settle and no day file, no file is written (path empty). A day file
// an earlier run recorded but never put in place (a crash after its commit) is written again
// first from its settled rows (restored says so). A failure settles nothing and leaves the old
// day file. Throws UserError.
UnitPaymentResult SettleUnitPayments(Db& db, const UnitPaymentRun& run);

// Puts in place every recorded unit-payment day file (any station) whose run ended between its
// commit and its rename (its temporary file is still there), byte for byte as recorded; answers
// the message for the clerk (empty when none was missing). A day file that was put in place is
// never written here.
QString RestoreMissingUnitPaymentFiles(Db& db);
// This station's day files put in place, gone since and never marked delivered.
QList<SentFile> GoneUnitPaymentFiles(Db& db);
// Asked anew: the day file written again as recorded; refused (UserError) when its rows no longer
// give the recorded bytes (the month-end carried them). Answers the message for the clerk.
QString ReissueUnitPaymentFile(Db& db, qint64 fileId);

// The whole job of the main window's button "单位制盘", with its questions.
void MakeUnitPaymentDisk(QWidget* parent = nullptr);

} // namespace ravik
