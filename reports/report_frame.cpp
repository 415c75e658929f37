/*
 * Groundwork for the reports: turns a period or a day into a month range, sums the month's
 * journals over it, and replaces the contents of result tables. A range carries both the month
 * number, which picks the journal tables, and the date bounds, which pick the rows. Rows are
 * written with InsertResultRow from the fill callback of a rebuild, so that emptying and refilling
 * share one transaction. No results are kept between calls.
 */
#include "reports/report_frame.h"

#include "core/db/dialect.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik {

const char* const kAllOffices = "综合各所收费报表";
const unsigned kSubtotalRgb = 0xA6CAF0;
const unsigned kTotalRgb = 0xFF80C0;
const unsigned kAlternateRgb = 0xD9ECFF;

// Takes only the BMJL rows whose bmsm is 营业, and trims code and name so that padding from the
// database does not reach callers.
QList<Office> ReadOffices(Db& db)
{
    QList<Office> offices;
    QSqlQuery q = db.query(QStringLiteral("select BMDM, BMMC from BMJL where bmsm=:a order by bmdm"),
                           {{":a", QStringLiteral("营业")}});
    while (q.next())
        offices.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return offices;
}

MonthRange MonthBounds(const QString& period)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{6}$"));
    const QString p = period.trimmed();
    // Safe to convert before the pattern check, since toInt gives 0 for text that is no number.
    // 200913 fails on month 13, and 000003 on year 0, which QDate does not have.
    const int month = p.mid(4, 2).toInt();
    if (!digits.match(p).hasMatch() || month < 1 || month > 12 || p.left(4).toInt() < 1)
        throw UserError(QStringLiteral("“%1”不是正确的统计月份（年月，如200903）").arg(period));
    return MonthOf(QDate(p.left(4).toInt(), month, 1));
}

MonthRange MonthOf(const QDate& day)
{
    MonthRange r;
    r.year = day.year();
    r.month = day.month();
    r.lower = QDate(r.year, r.month, 1);
    // The upper bound is exclusive, so times on the last day still fall inside; December 2009 ends
    // at 2010-01-01.
    r.upper = r.lower.addMonths(1);
    return r;
}

// Zero padding makes March 2009 "200903", the form IsCurrentPeriod compares as exact text.
QString PeriodOf(const QDate& day)
{
    return QStringLiteral("%1%2").arg(day.year(), 4, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'));
}

bool IsCurrentPeriod(const QString& period, const QDate& today) { return period == PeriodOf(today); }

// The month is not padded and the day is always 01, so March 2009 gives "2009-3-01"; pass the
// first day of a month.
QString BoundText(const QDate& first) { return QStringLiteral("%1-%2-01").arg(first.year()).arg(first.month()); }

int ReadVersionFlag(Db& db)
{
    const QVariant mt = db.scalar(QStringLiteral("select MT from base where SM=:s order by rid limit 1"),
                                  {{":s", QStringLiteral("版本号")}});
    return mt.toString().trimmed() == QStringLiteral("单机版") ? 1 : 0;
}

void Figures::add(const Figures& other)
{
    // Sums are matched by position. Padding with zeros lets a default Figures serve as the
    // starting total.
    while (sums.size() < other.sums.size())
        sums.append(Money());
    for (int i = 0; i < other.sums.size(); ++i)
        sums[i] += other.sums[i];
    count += other.count;
}

// Each journal has its own date column, and xjk counts only rows whose SFYX is NULL.
QList<Journal> MonthJournals(int month)
{
    return {{monthTable(QStringLiteral("yhht"), month), QStringLiteral("SFRQ"), QString()},
            {monthTable(QStringLiteral("xjk"), month), QStringLiteral("SFRQ"), QStringLiteral("SFYX is null")},
            {monthTable(QStringLiteral("tsda"), month), QStringLiteral("HDRQ"), QString()}};
}

Money moneyOf(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return Money();
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
}

// The entries of sums and where go into the statement as SQL text; values belong in binds.
Figures SumJournal(Db& db, const Journal& journal, const MonthRange& range, const QStringList& sums,
                   const QString& where, const Binds& binds)
{
    QStringList select;
    for (const QString& e : sums)
        select << QStringLiteral("round(sum(%1),2)").arg(e);
    // The count comes last, so its index equals the number of sums.
    select << QStringLiteral("count(*)");
    QString sql = QStringLiteral("select %1 from %2 where %3>=:lo and %3<:hi")
                      .arg(select.join(QLatin1Char(',')), journal.table, journal.dateColumn);
    if (!journal.validRows.isEmpty())
        sql += QStringLiteral(" and ") + journal.validRows;
    // The parentheses keep an "or" in the caller's condition from bypassing the date range.
    if (!where.isEmpty())
        sql += QStringLiteral(" and (") + where + QLatin1Char(')');
    Binds all = binds;
    // These two names are reserved here, so the caller's condition must not use :lo or :hi for its
    // own values.
    all.insert(QStringLiteral(":lo"), db.dateValue(range.lower));
    all.insert(QStringLiteral(":hi"), db.dateValue(range.upper));
    QSqlQuery q = db.query(sql, all);
    Figures f;
    if (q.next()) {
        for (int i = 0; i < sums.size(); ++i)
            f.sums.append(moneyOf(q.value(i)));
        f.count = q.value(sums.size()).toLongLong();
    } else {
        for (int i = 0; i < sums.size(); ++i)
            f.sums.append(Money());
    }
    return f;
}

Figures SumJournals(Db& db, const MonthRange& range, const QStringList& sums, const QString& where, const Binds& binds)
{
    Figures total;
    // One month number picks the tables for the whole range, so the range must stay within a
    // single month.
    for (const Journal& j : MonthJournals(range.month))
        total.add(SumJournal(db, j, range, sums, where, binds));
    return total;
}

void RebuildResultTable(Db& db, const QString& table, const std::function<void()>& fill)
{
    RebuildResultTables(db, {table}, fill);
}

void RebuildResultTables(Db& db, const QStringList& tables, const std::function<void()>& fill)
{
    Transaction t(db);
    // All locks are taken before the first delete. A dialect may return an empty statement, and
    // then no lock is requested.
    for (const QString& table : tables) {
        const QString lock = db.dialect().lockTableStatement(table);
        if (!lock.isEmpty())
            db.exec(lock);
    }
    for (const QString& table : tables)
        db.exec(QStringLiteral("delete from ") + table);
    // If fill throws, the commit below is not reached.
    fill();
    t.commit();
}

QVariantList aggregateRow(Db& db, const QString& sql, const Binds& binds)
{
    QSqlQuery q = db.query(sql, binds);
    QVariantList row;
    // The column count is taken from the record, not from a row, so a query without rows still
    // gives one NULL per column and callers can index by position.
    const int n = q.record().count();
    const bool found = q.next();
    for (int i = 0; i < n; ++i)
        row.append(found ? q.value(i) : QVariant());
    return row;
}

void InsertResultRow(Db& db, const QString& table, const QList<QPair<QString, QVariant>>& values)
{
    QStringList columns, marks;
    Binds binds;
    for (int i = 0; i < values.size(); ++i) {
        columns << values[i].first;
        // Values are bound while column names are pasted in: columns XLBH and CBY give "(XLBH,CBY)
        // values (:v0,:v1)". At least one pair is needed for a valid statement.
        const QString mark = QStringLiteral(":v%1").arg(i);
        marks << mark;
        binds.insert(mark, values[i].second);
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            binds);
}

} // namespace ravik
