#pragma once
// Review of suspicious readings route by route: abnormal meters (consumption at or above the
// historic high LSGW) and changed meters (a reading below the previous one with no old-meter
// volume yet). A reviewed row carries SFPJ = 0 and leaves its list.
#include "core/db/db.h"

#include <QList>
#include <QVariantMap>

namespace ravik {

enum class ReviewKind { Abnormal, MeterChange };

// The lists of a review window at each moment; each kind keeps its own conditions.
QList<QVariantMap> reviewListOnOpen(Db& db, ReviewKind kind); // route 1
QList<QVariantMap> reviewListForRoute(Db& db, ReviewKind kind, int route);
QList<QVariantMap> reviewListAfterConfirm(Db& db, ReviewKind kind, int route);
QList<QVariantMap> reviewListAfterRestore(Db& db, ReviewKind kind, int route);

void confirmReviewed(Db& db, qint64 rid);
// Clears the review marks of the route's rows that meet the kind's condition.
void restoreReviewMarks(Db& db, ReviewKind kind, int route);

// The edit dialogs' save of a listed row (with its rid): the new reading and old-meter volume by
// the review rule, in one transaction on the row re-read under its lock. Throws UserError for a
// box that holds no number, and, naming the meter, when another workstation read the meter or
// took its payment since the list was loaded, or when the row is paid or its payment is out at
// the bank or in collection; nothing is written then.
QVariantMap saveReviewEdit(Db& db, const QVariantMap& listed, const QString& readingText, const QString& volumeText);

// Every abnormal row of the route, reviewed or not, for "异常表报表".
QList<QVariantMap> abnormalReportRows(Db& db, int route);

} // namespace ravik
