#pragma once
// Fills a read-only grid from a statement: one row per result row, dates shown as yyyy-MM-dd.
#include "core/db/db.h"

#include <QStringList>

class QTableWidget;

namespace ravik {

// A value as a grid shows it: dates as yyyy-MM-dd (with the time when it is not midnight),
// floating values in their plain form without float noise.
QString displayText(const QVariant& v);

// Columns in the statement's order; headers give their titles. Throws DbError.
void fillTable(QTableWidget* table, Db& db, const QString& sql, const Binds& binds, const QStringList& headers);

} // namespace ravik
