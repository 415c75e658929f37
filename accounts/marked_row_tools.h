#pragma once
// The tools on bill rows beside the customer maintenance window: renumbering the marked rows,
// customers by account-opening date and by monthly volume range, and the column export of the
// marked rows.
#include "core/filter/filter_queries.h"

#include <QDate>
#include <QList>

namespace ravik {

// The marked rows the renumbering works on, in route and position order.
ListQuery markedRowsQuery();

// "递增修改": prefix + running number from first by step; "只改前固定位": the prefix replaces the
// first characters of each number. Every new number is computed and checked against the column
// first, then all rows are written in one transaction: a bad entry changes nothing. Returns the
// number of rows rewritten.
int RenumberRunning(Db& db, const QString& prefix, const QString& first, const QString& step);
int RenumberPrefix(Db& db, const QString& prefix);
// The numbers the running mode gives for count rows (for the window's preview and the tests).
QStringList runningNumbers(const QString& prefix, const QString& first, const QString& step, int count);

// The department's rows opened from one day to another, both included, by date and meter.
ListQuery openingDateQuery(const QDate& from, const QDate& to, const QString& department, const Db& db);

// The rows of a water-use type whose month volume lies in [lower, upper] (texts of the boxes).
// The current rows serve only the current year's current month; any other period reads its
// month archive within the month's dates. Throws UserError for a bound or period that does not read.
ListQuery volumeRangeQuery(const QString& period, const QString& useCode, const QString& lower, const QString& upper,
                           const QDate& today, const Db& db);

// The column export: optional columns 1..23 in their fixed order after the customer name.
struct ExportColumn {
    const char* box;        // the check box caption ("用户地址"); fee boxes are renamed on screen
    const char* expression; // "sf.YHDZ"
    const char* header;     // "地址"
};
const QList<ExportColumn>& exportColumns(); // the 23 optional columns in output order
QString columnExportSql(const QList<int>& ticked, bool bankFlag); // indexes into exportColumns()
// Writes the marked rows to txt/选定数据导出.xls in the program folder; returns the file's path.
QString ExportMarkedColumns(Db& db, const QList<int>& ticked, bool bankFlag);

} // namespace ravik
