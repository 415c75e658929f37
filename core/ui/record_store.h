#pragma once
// One row of a small table (a code table, a department, a fee) written by its rid. What a
// user typed is checked against the column's type and width before anything is written, so
// both back ends refuse the same texts with the same words.
#include "core/db/db.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace ravik {

// The code part of a "code-name" pick-list text: the characters before the first "-" (the
// first character is always taken, even a "-"); a text without "-" is taken whole.
QString CodeBeforeDash(const QString& text);

// A box's label as a message names it: "说    明：" reads "说明".
QString labelName(const QString& label);

// The value a box's text gives for a column: the text itself for a text column, the number it
// spells for a numeric one (four decimals, half away from zero, for a floating column).
// Throws UserError naming the box when the column cannot take it: too long, not a number,
// not a whole number, out of range.
QVariant columnValueFromText(const QString& table, const QString& column, const QString& text,
                             const QString& label);
// Checks a value (already a number for a numeric column) the same way.
void checkColumnValue(const QString& table, const QString& column, const QVariant& value, const QString& label);

// Insert or update with every value checked first; column names come from our own code, never
// from input. insertRecord answers the new row's rid.
qint64 insertRecord(Db& db, const QString& table, const QVariantMap& values);
void updateRecord(Db& db, const QString& table, qint64 rid, const QVariantMap& values);
void deleteRecord(Db& db, const QString& table, qint64 rid);

// Rows keyed by lower-case column name (the back ends report names in different cases).
QList<QVariantMap> readRecords(Db& db, const QString& sql, const Binds& binds = {});
// The row with that rid, every column and "rid"; empty when it is gone.
QVariantMap readRecord(Db& db, const QString& table, qint64 rid);

// A value as an input box shows it: numbers in their shortest form ("1.5", "2"), NULL empty.
QString valueText(const QVariant& value);

} // namespace ravik
