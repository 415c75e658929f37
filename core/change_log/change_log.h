#pragma once
// Reading the change log rizhi: the statements of the change-log viewer.
#include "core/filter/filter_queries.h"

#include <QDate>

namespace ravik {

// Every row about a meter (its text holds "表号:" + meter), oldest first.
PagedListQuery changeLogForMeter(const QString& meterNo);
// The rows of one day.
PagedListQuery changeLogOfDay(const Db& db, const QDate& day);
// The rows of a date range (both days included) of a change type: "全部", "用水性质", "水表口径",
// "删除水表", "新增水表"; nullopt for any other text.
std::optional<PagedListQuery> changeLogOfRange(const Db& db, const QDate& first, const QDate& last, const QString& changeType);
// The rows whose text holds the given text, of any date (LIKE wildcards keep their meaning).
PagedListQuery changeLogLike(const QString& text);

} // namespace ravik
