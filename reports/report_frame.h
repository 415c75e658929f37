#pragma once
// What every management report shares: the operating offices, periods and their month bounds,
// the month journals of money collected, the summing of their figures and the rebuilding of a
// result table.
#include "core/db/db.h"
#include "core/text/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace ravik {

// The first entry of every office list: all offices.
extern const char* const kAllOffices; // "综合各所收费报表"

struct Office {
    QString code; // BMJL.BMDM
    QString name; // BMJL.BMMC
};

// The operating offices (BMSM "营业") in code order.
QList<Office> ReadOffices(Db& db);

// One month: lower <= day < upper.
struct MonthRange {
    int year = 0;
    int month = 0; // 1..12, names the month tables
    QDate lower;
    QDate upper;
};

// "200903" gives March 2009. Anything but six digits naming a real month throws UserError, so a
// report checks its period before it touches its table.
MonthRange MonthBounds(const QString& period);
MonthRange MonthOf(const QDate& day);
// "yyyymm" of a day.
QString PeriodOf(const QDate& day);
bool IsCurrentPeriod(const QString& period, const QDate& today);
// The texts of the bounds as the reports print them: "2009-3-01".
QString BoundText(const QDate& first);

// 0 for "网络版" or no setting, 1 for "单机版".
int ReadVersionFlag(Db& db);

// The figures of aggregate queries: each sum a fixed-point amount (a Null sum adds nothing) and
// the number of rows.
struct Figures {
    QList<Money> sums;
    qint64 count = 0;
    Money sum(int i) const { return i < sums.size() ? sums[i] : Money(); }
    void add(const Figures& other);
};

// One month journal of money collected.
struct Journal {
    QString table;      // "yhht3"
    QString dateColumn; // SFRQ, or HDRQ for collection items
    QString validRows;  // the journal's own condition (cancelled counter payments left out)
};

// Bank debit, counter and collection items of the month, in that order.
QList<Journal> MonthJournals(int month);

// select round(sum(<e>),2)... , count(*) from the journal where its date lies in the month, its
// own condition holds and `where` holds. Null sums add nothing.
Figures SumJournal(Db& db, const Journal& journal, const MonthRange& range, const QStringList& sums,
                   const QString& where, const Binds& binds);
// The same over the three month journals, added up in order.
Figures SumJournals(Db& db, const MonthRange& range, const QStringList& sums, const QString& where, const Binds& binds);

// A Null-tolerant money reading of a floating column or an aggregate.
Money moneyOf(const QVariant& v);

// Rebuilds a result table all or nothing: one transaction that first takes the table's lock and
// empties it, then runs `fill`. Two workstations computing at once therefore never mix their rows,
// and a failure leaves the previous complete result.
void RebuildResultTable(Db& db, const QString& table, const std::function<void()>& fill);
// The same for reports that write several tables: all are locked, in the order given, and emptied.
void RebuildResultTables(Db& db, const QStringList& tables, const std::function<void()>& fill);
// Appends one row naming only the given columns.
void InsertResultRow(Db& db, const QString& table, const QList<QPair<QString, QVariant>>& values);

// The first row of an aggregate statement (invalid values when it returns none).
QVariantList aggregateRow(Db& db, const QString& sql, const Binds& binds);

// The grid colours of subtotal ("小计") and total ("合计") rows.
extern const unsigned kSubtotalRgb; // 166, 202, 240
extern const unsigned kTotalRgb;    // 255, 128, 192
extern const unsigned kAlternateRgb; // 217, 236, 255: every second row of the bank reports

} // namespace ravik
