#pragma once
// The archived monthly rows of one meter or one bank account over a date range.
#include "core/filter/filter_queries.h"
#include "core/text/money.h"

#include <QDate>

namespace ravik {

// The default range: from the first day of the month 360 days back to the first day of this month.
QPair<QDate, QDate> defaultHistoryRange(const QDate& today);

// The union of dak1..dak12 over the range (both days included), by meter number when the key is
// six GBK bytes and by account otherwise, rows identical in every column listed once, by reading
// date. nullopt for an empty key.
std::optional<ListQuery> historyQuery(const QString& key, const QDate& from, const QDate& to, const Db& db);

// A chart point per row: "2015年3月" and the month's volume; the total of the volumes.
struct HistoryPoint {
    QString label;
    Money volume;
};
QList<HistoryPoint> historyPoints(const QList<QVariantMap>& rows, Money* total);

// The statement sheet: a header row and one row per list row. Throws UserError with the
// message the window shows when the file cannot be written. Returns the file's path.
QString ExportHistorySheet(const QList<QVariantMap>& rows);

} // namespace ravik
