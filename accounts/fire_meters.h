#pragma once
// Fire-service meters (customer kind 3): ordinary meters are attached to one, and its volume is
// shared out equally over the attached meters that are unpaid and used water this month.
// Attach, select-all, apportion and undo each run in one transaction.
#include "core/db/db.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace ravik {

QList<QVariantMap> fireMeters(Db& db); // every fire meter by route
int fireMeterCount(Db& db);
void clearFireMeterMarks(Db& db);
void selectAllFireMeters(Db& db); // those with volume this month

// The selected fire meters the two runs work on (apportioning leaves payment method 9 out).
QList<QVariantMap> fireMetersToApportion(Db& db);
QList<QVariantMap> fireMetersToCancel(Db& db);

// Shares each selected fire meter's SSSL over its eligible attached meters (XFSL, XFJE, SSJE
// to "0.00") and marks it settled by apportionment (SFBZ 10, BEZU, SFRQ = day); a fire meter
// without eligible meters stays as it was. The rows are re-read under their locks in the run's
// transaction. A selected fire meter already paid (a state other than 0 and 10), or shared
// before with a share now paid or out at the bank, is left as it is; the answer names those.
// A fire meter that owes charges of its own beyond its water (a late fee, fees, arrears of
// them) is left as it is too: the shares carry only the water, and marking it settled would
// drop the rest. `owing`, when given, gets one line for each ("00032 违约金等0.80元").
QStringList ApportionFireMeters(Db& db, const QDate& day, QStringList* owing = nullptr);
// What an undo of the apportionment did, per selected fire meter.
struct FireUndoOutcome {
    int undone = 0;             // fire meters whose shares were taken back
    QStringList paidFireMeters; // paid at the counter: kept as they are
    QStringList paidShares;     // one line per fire meter kept because attached meters paid their share
    QStringList carriedShares;  // one line per fire meter whose shares a month-end carried into fire arrears
    QStringList nothingShared;  // no attached meter carries a share to take back
};
// Takes the shares back (XFSL, XFJE 0, SSJE rebuilt) and returns the fire meter to SFBZ 0. A fire
// meter paid meanwhile keeps its state and its meters their shares; so does a fire meter of which
// any attached meter's share was paid (or is out at the bank or in collection): undoing it would
// charge the fire water twice. Only meters that hold a share this month (XFSL or XFJE) are
// touched: after a month-end the shares stand in the meters' fire arrears (XFQF) of a closed
// month, and the fire meter is named instead of reported undone. The answer names each kind.
FireUndoOutcome CancelFireApportionment(Db& db);
// The window's message after an undo: "注销成功！" only when something was undone, then a line for
// each kind of fire meter left alone.
QString FireUndoMessage(const FireUndoOutcome& outcome);
// The line the window adds to its success message for the fire meters a run left alone
// ("分摊" or "注销分摊"); empty when there are none.
QString FireMetersLeftAlone(const QStringList& meters, const QString& run);
// The line for the fire meters an apportionment left alone because they owe charges of their own.
QString FireMetersOwing(const QStringList& owing);

// The meters attached to one fire meter.
QList<QVariantMap> attachedMeters(Db& db, const QString& fireMeterNo);
int attachedMeterCount(Db& db, const QString& fireMeterNo);

// The route's meters by customer number, the route's marks, and attaching the marked ones.
QList<QVariantMap> routeMetersByCustomer(Db& db, int route);
void clearRouteMarks(Db& db, int route);
int markedMeterCount(Db& db, int route);
// Throws UserError before any write when the number does not fit XFSB.
void attachMarkedMeters(Db& db, int route, const QString& fireMeterNo);

} // namespace ravik
