#pragma once
// Route maintenance: marks, cut and paste of meters between routes, renumbering, and the card
// texts of one row. Cut and paste each run in one transaction and leave a route's positions dense.
#include "core/db/db.h"

#include <QList>
#include <QMap>
#include <QVariantMap>
#include <optional>

namespace ravik {

void clearAllMarks(Db& db); // every mark of the table, when the window opens
QList<QVariantMap> routeRows(Db& db, int route); // by position
void unmarkRoute(Db& db, int route);
// A row's mark flips (NULL counts as not marked).
void toggleMark(Db& db, qint64 rid);
// Marks the rows of the route whose position lies in [from, to].
void markRange(Db& db, int route, int from, int to);
void setPosition(Db& db, qint64 rid, int position); // the 机号 typed in place

// Takes the marked rows out of the route; every remaining row moves up by the number of cut
// rows before it. Answers the highest cut position, or nothing when no row was marked. Throws
// UserError "有水表资料未粘贴出来，请进行粘贴操作，否则会掉失资料！" while rows of the
// department wait to be pasted.
std::optional<int> cutMarkedRows(Db& db, int route, const QString& departmentCode);

// Puts every waiting row of the department into the route behind position `after` (0 puts
// them first), in customer-number order; the rows behind make room.
void pasteWaitingRows(Db& db, int route, int after, const QString& departmentCode);

// Positions 1, 2, 3 ... in position order, or in customer-number order.
void renumberRoute(Db& db, int route, bool byCustomerNo);

// Inside a transaction, before a registration or a route change re-checks its guards (a meter
// number taken in the department, the last position of a route, rows waiting to be pasted):
// another of these waits here until this one ends. A payment or any other writer of single bill
// rows does not wait.
void lockMetersAndRoutes(Db& db);

} // namespace ravik
