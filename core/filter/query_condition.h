#pragma once
// Conditions of the custom query filter, and how they become one parameterised statement.
#include "core/db/db.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravik {

// One field the filter offers: label shown, column of sf, type "字符", "数值" or "日期".
struct FilterField {
    QString label;
    QString column;
    QString type;
    bool isNumber() const { return type == QStringLiteral("数值"); }
    bool isDate() const { return type == QStringLiteral("日期"); }
    bool isText() const { return !isNumber() && !isDate(); }
};

struct QueryCondition {
    QString connector; // "且" or "或"; the first condition's is not used
    FilterField field;
    QString op;        // "包含", "=", "<>", ">", ">=", "<", "<="
    QString value;     // text, code, number text, or a date as yyyy-mm-dd
    QString displayText() const;
};

// The 26 fields of the customer maintenance window, in order.
QList<FilterField> customerFilterFields();

// The operators a field offers, in list order.
QStringList operatorsFor(const FilterField& field);
// The labels whose value box offers a code list.
bool hasCodeList(const QString& label);

struct BuiltQuery {
    QString condition; // "YHMC like :p1 or SSJE >= :p2 and bmdm = :p3" (without " where ")
    Binds binds;
};

// The first condition, then each further one preceded by its own connector, without parentheses
// (AND binds before OR). Columns and operators come only from the fixed lists; every value is a
// parameter (包含: "%" + value + "%", case-insensitive; numbers as numbers; dates as dates).
// Throws UserError for a column or operator outside the lists.
BuiltQuery buildCondition(const QList<QueryCondition>& conditions, const Db& db);

// The stored form of a saved query: "select * from sf " + " where " + condition with SQL literals
// (quotes doubled) + " order by xlbh,wjbh".
QString storedQueryText(const QList<QueryCondition>& conditions);

inline constexpr int kStoredPrefixLength = 17; // "select * from sf "
inline constexpr int kStoredSuffixLength = 19; // " order by xlbh,wjbh"

// Reads a stored query back into conditions with a strict grammar: the fixed prefix and suffix,
// " where ", then column operator literal joined by " and " / " or ", each column one of the
// fields and each operator one of its operators. Anything else gives nullopt: a stored text is
// never run as SQL.
std::optional<QList<QueryCondition>> parseStoredQuery(const QString& stored, const QList<FilterField>& fields);

// True when the condition's saved form reads back as the same condition: the filter accepts only
// such values, so that a saved query always runs again ("nan", "inf" or a broken date do not).
bool conditionReadsBack(const QueryCondition& condition);

} // namespace ravik
