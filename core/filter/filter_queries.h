#pragma once
// What the filter runs against the bill rows: code lists, fixed plausibility queries, saved queries.
#include "core/filter/query_condition.h"

#include <QPair>

namespace ravik {

// A statement with its parameters, as the customer list runs it.
struct ListQuery {
    QString sql;
    Binds binds;
};

// A list that may be too long to hold, in parts a grid can read a page at a time: the rows of
// `from` (a table with rid) under `where`, in the order of `orderBy` (nulls first) and then rid,
// or of rid alone. `sql` is the same list as one statement (`select`, then rid).
struct PagedListQuery : ListQuery {
    QString select, from, where, orderBy;
};
PagedListQuery pagedList(const QString& select, const QString& from, const QString& where, const Binds& binds,
                         const QString& orderBy = {});

// Item text and code of a code list ("居民(1.38)", "1"), at most 151 entries.
QList<QPair<QString, QString>> codeListFor(Db& db, const QString& label);

// The six fixed plausibility queries by their button caption. "托收开户行不合理查询" first marks the
// accounts registered with more than one bank. Throws UserError for an unknown caption.
QStringList fixedQueryCaptions();
ListQuery runFixedQuery(Db& db, const QString& caption);

// The statement of accepted conditions over sf, ordered by route and position.
ListQuery conditionListQuery(const QList<QueryCondition>& conditions, const Db& db);
// Sets SELE = 1 on every bill row the conditions match.
void markMatchingRows(Db& db, const QList<QueryCondition>& conditions);

// What the customer list does with accepted conditions: marks the matching rows when asked,
// saves the query under its name when asked, and returns the statement of the new list.
ListQuery applyAcceptedConditions(Db& db, const QList<QueryCondition>& conditions, bool selectRows, bool saveRequested,
                                  const QString& saveName, const QString& department);

// Saved queries of a department (base rows 自定义查询), in table order.
QStringList savedQueryNames(Db& db, const QString& department);
void saveQuery(Db& db, const QString& department, const QString& name, const QList<QueryCondition>& conditions);
void deleteSavedQuery(Db& db, const QString& department, const QString& name);
// Runs a saved query of the department: nullopt when none has the name. The stored text is read
// with the strict grammar and run with parameters; a text that does not read is refused with a
// UserError and runs nothing. With mark, the matching rows get SELE = 1 first.
std::optional<ListQuery> savedQuery(Db& db, const QString& department, const QString& name, bool mark);

// The bounds a chosen period "yyyymm" records in the customer list: its first day and that of the
// following month as year + "-" + month + "-01" without leading zeros ("2016-3-01", "2017-1-01").
// Empty texts for a text that is no period.
QPair<QString, QString> queryMonthBounds(const QString& period);

} // namespace ravik
