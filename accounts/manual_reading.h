#pragma once
// Manual reading entry route by route, and the meters of a route not read yet this month.
#include "core/db/db.h"

#include <QList>
#include <QVariantMap>

namespace ravik {

// The route's rows still to be read by hand, in reading order (payment methods 7, 9, 11 and 12
// left out).
QList<QVariantMap> rowsForManualEntry(Db& db, int route);

// Stores the reading typed for one listed row (CBBZ 3, consumption and amounts by the manual-entry
// rule) and answers the row as saved. The row is re-read under its lock in one transaction and
// refused, named, when another workstation read it or took its payment since it was listed
// (`listed`: the row as the window holds it, with its rid). A row paid when it was listed starts
// over as the read-back has it (unpaid, owing the new reading's charges alone); a row whose payment
// is out at the bank or in collection is refused, named. Throws UserError "本月行至数为空!"
// for an empty reading, the conversion message for a box that holds no number.
QVariantMap saveManualReading(Db& db, const QVariantMap& listed, const QString& readingText, const QString& oldMeterText);

// The route's meters with no reading this month (payment methods 7, 11 and 12 left out).
QList<QVariantMap> unreadMeters(Db& db, int route);
int unreadMeterCount(Db& db, int route);

} // namespace ravik
