/*
 * Builds the SQL for lists and totals of unpaid bills and similar selections, taken from the bill
 * table sf or from the dak table of a past month. The counting functions and their row functions
 * share conditions, so a total and the list shown beside it must be changed together. Office and
 * month limits come from two small helpers, and a malformed period is refused with a UserError
 * before any statement runs. Two functions also write: one refills the table djpb and reads it
 * back as the result, the other flips a mark on a bill row.
 */
#include "charging/arrears_queries.h"

#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik {

namespace {

// The department condition; "1" stands for every office.
QString departmentCondition(const QString& department, Binds& binds)
{
    // Nothing is bound in this case, because the statement will then have no :dept placeholder.
    if (department == QLatin1String("1"))
        return {};
    // The returned text starts with " and", so it must follow a where clause that already has a
    // condition, and come before any order by. The same binds must then go to the statement.
    binds.insert(QStringLiteral(":dept"), department);
    return QStringLiteral(" and bmdm=:dept");
}

// The upper date is the first day of the next month and lies outside the range, so comparisons use
// >= lower and < upper.
struct Month {
    int month = 0;
    QDate lower, upper;
};

// Takes a period written as year and month in six characters: "201605" gives month 5, from
// 2016-05-01 up to but not including 2016-06-01. Blanks around it are ignored.
Month monthOfPeriod(const QString& period)
{
    const QString p = period.trimmed();
    bool okYear = false, okMonth = false;
    // left() and mid() accept a text that is too short, and toInt() then reports failure through
    // its flag, so all checking can wait for the test below.
    const int year = p.left(4).toInt(&okYear);
    const int month = p.mid(4, 2).toInt(&okMonth);
    // The length test is needed because "2016051" would otherwise pass on its first six
    // characters. Year 0 is refused as QDate has no such year. The message quotes the text as it
    // was given, untrimmed.
    if (p.size() != 6 || !okYear || !okMonth || month < 1 || month > 12 || year < 1)
        throw UserError(QStringLiteral("“%1”不是有效的统计月份").arg(period));
    const QDate lower(year, month, 1);
    // addMonths() carries over the year end, so December's upper date is 1 January of the
    // following year.
    return {month, lower, lower.addMonths(1)};
}

// Returns an empty list when the statement gives no row. Callers read it with value(i), which
// yields an invalid QVariant for a missing place instead of failing.
QVariantList firstRow(Db& db, const QString& sql, const Binds& binds)
{
    QSqlQuery q = db.query(sql, binds);
    QVariantList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i);
    return values;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Code "1" is the one departmentCondition() treats as no limit.
const QList<UnpaidOffice>& UnpaidOffices()
{
    static const QList<UnpaidOffice> offices = {
        {"1", "综合各所收费报表"}, {"2", "客户服务中心"}, {"3", "青禾收费所"}, {"4", "松岚收费所"},
        {"5", "柳塘收费所"},       {"6", "晴川收费所"},   {"7", "梅垅收费所"}, {"8", "杏坡收费所"},
    };
    return offices;
}

// The name must match exactly. An unknown one gives an empty code, which departmentCondition()
// does not take for all offices.
QString OfficeCodeOfName(const QString& name)
{
    for (const UnpaidOffice& o : UnpaidOffices())
        if (name == QString::fromUtf8(o.name))
            return QString::fromLatin1(o.code);
    return {};
}

// The result is filled by position, so its fields must keep the order of the select list. When
// nothing is owed the count is 0 but the three sums are null.
CurrentUnpaidTotals CountCurrentUnpaid(Db& db, const QString& department)
{
    Binds b;
    const QString dept = departmentCondition(department, b);
    const QVariantList v = firstRow(db,
                                    QStringLiteral("select count(*) as sl, sum(SSSL) as SSSL, sum(SSSL*SFDJ) as JE, sum(SSJE) as JE1 "
                                                   "from sf where sfbz=0 and ssje>0") + dept,
                                    b);
    return {v.value(0), v.value(1), v.value(2), v.value(3)};
}

// Databases differ in where they put nulls by default, so the order says it outright; rid settles
// ties and keeps the list in the same order each time.
QList<QVariantMap> CurrentUnpaidRows(Db& db, const QString& department)
{
    Binds b;
    const QString dept = departmentCondition(department, b);
    return readRecords(db, QStringLiteral("select * from sf where sfbz=0 and ssje>0") + dept
                               + QStringLiteral(" order by xlbh nulls first, yhbh nulls first, rid"),
                       b);
}

// Takes two sets of totals from the month's unpaid rows: first those with byys above zero, summed
// over byys, then all of them, summed over sssl.
HistoryUnpaidTotals CountHistoryUnpaid(Db& db, const QString& department, const QString& period)
{
    const Month m = monthOfPeriod(period);
    Binds b{{":a", db.dateValue(m.lower)}, {":b", db.dateValue(m.upper)}};
    const QString dept = departmentCondition(department, b);
    // The table is chosen by the number of the month alone. The year of the period takes effect
    // only through the bounds on cbrq.
    const QString table = monthTable(QStringLiteral("dak"), m.month);
    const QVariantList used = firstRow(db,
                                       QStringLiteral("select sum(byys) as byys, count(*) as sl, sum(byys*sfdj) as je from %1 "
                                                      "where cbrq>=:a and cbrq<:b and sfbz=0 and byys>0")
                                               .arg(table)
                                           + dept,
                                       b);
    const QVariantList all = firstRow(db,
                                      QStringLiteral("select sum(sssl) as byys, count(*) as sl, sum(sssl*sfdj) as je from %1 "
                                                     "where cbrq>=:a and cbrq<:b and sfbz=0")
                                              .arg(table)
                                          + dept,
                                      b);
    // The select lists give volume, count, amount, while the result wants the count first; hence
    // places 1, 0, 2.
    return {used.value(1), used.value(0), used.value(2), all.value(1), all.value(0), all.value(2)};
}

// Uses the condition of the first set in CountHistoryUnpaid, so the number of rows goes with that
// count and not with the one over all unpaid rows.
QList<QVariantMap> HistoryUnpaidRows(Db& db, const QString& department, const QString& period)
{
    const Month m = monthOfPeriod(period);
    Binds b{{":a", db.dateValue(m.lower)}, {":b", db.dateValue(m.upper)}};
    const QString dept = departmentCondition(department, b);
    return readRecords(db,
                       QStringLiteral("select * from %1 where cbrq>=:a and cbrq<:b and sfbz=0 and byys>0")
                               .arg(monthTable(QStringLiteral("dak"), m.month))
                           + dept + QStringLiteral(" order by xlbh nulls first, yhbh nulls first, rid"),
                       b);
}

// Rebuilds djpb with one row per entry of ysxzk and a total row, counting bills that are at least
// minMonths in arrears by znyf. The table is shared and emptied each time, so its earlier contents
// are lost.
QList<QVariantMap> FillArrearsByType(Db& db, const QString& department, int minMonths)
{
    // These names are the columns of djpb and, in lower case, the keys looked up in the sums. Both
    // select statements below must give an alias for each; a missing one would be stored as 0
    // without any error.
    static const char* const kAmounts[] = {"BYYS", "BYSF", "FJF", "WSCLF", "WSCZNJ", "CZF", "ZNJ",
                                           "WSF", "WSZNJ", "XFJE", "SSJE", "AQF", "AQZNJ"};
    const auto insertRow = [&db](const QVariant& name, const QVariant& price, const QVariantMap& sums) {
        QStringList cols{QStringLiteral("YSXZ"), QStringLiteral("YSDJ")};
        QStringList holders{QStringLiteral(":ysxz"), QStringLiteral(":ysdj")};
        Binds b{{":ysxz", name}, {":ysdj", price}};
        for (const char* c : kAmounts) {
            const QString col = QString::fromLatin1(c);
            cols << col;
            holders << QLatin1Char(':') + col;
            const QVariant v = sums.value(col.toLower());
            // The sums are null for a type without matching bills. Storing 0 instead lets the
            // later "bysf=0" find such rows, as null never equals 0.
            b.insert(holders.last(), v.isNull() ? 0.0 : v.toDouble());
        }
        db.exec(QStringLiteral("insert into djpb (%1) values (%2)").arg(cols.join(','), holders.join(',')), b);
    };

    // Clearing, filling and trimming are committed together, so other connections do not see a
    // half-filled table.
    Transaction tx(db);
    db.exec(QStringLiteral("delete from djpb"));
    const QList<QVariantMap> types = readRecords(db, QStringLiteral("select YSXZ, SZHY, SFDJ from ysxzk order by rid"));
    for (const QVariantMap& t : types) {
        Binds b{{":c", t.value("ysxz")}, {":f", minMonths}};
        const QString dept = departmentCondition(department, b);
        // Each type is summed by its own statement, so bills whose ysxz is not in ysxzk appear in
        // no row and not in the total either.
        const QList<QVariantMap> sums = readRecords(
            db,
            QStringLiteral("select sum(sssl) as byys, round(sum(sssl*sfdj),2) as bysf, round(sum(wsclf+wscqf),2) as wsclf,"
                           " round(sum(wscznj),2) as wscznj, round(sum(czf),2) as czf, round(sum(aqf+aqqf),2) as aqf,"
                           " round(sum(aqznj),2) as aqznj, round(sum(znj),2) as znj, round(sum(wsf+wsqf),2) as wsf,"
                           " round(sum(wsznj),2) as wsznj, round(sum(fjf),2) as fjf, round(sum(ssje),2) as ssje,"
                           " round(sum(xfje+xfqf),2) as xfje from sf where ysxz=:c and sfbz=0 and ssje>0 and znyf>=:f")
                + dept,
            b);
        insertRow(t.value("szhy"), t.value("sfdj"), sums.value(0));
    }
    // Has to run before the total row is inserted, or that row would be added to itself. Rounding
    // again removes the small remainders left by adding floating values.
    const QList<QVariantMap> totals = readRecords(
        db, QStringLiteral("select sum(byys) as byys, round(sum(bysf),2) as bysf, round(sum(wsclf),2) as wsclf,"
                           " round(sum(wscznj),2) as wscznj, round(sum(czf),2) as czf, round(sum(aqf),2) as aqf,"
                           " round(sum(znj),2) as znj, round(sum(wsf),2) as wsf, round(sum(wsznj),2) as wsznj,"
                           " round(sum(fjf),2) as fjf, round(sum(aqznj),2) as aqznj, round(sum(xfje),2) as xfje,"
                           " round(sum(ssje),2) as ssje from djpb"));
    // The price is a null of type double: a total has no price, and the null puts this row last in
    // the final order.
    insertRow(QStringLiteral("合计"), QVariant(QMetaType(QMetaType::Double)), totals.value(0));
    // Removes types without a water amount, after the total was taken, so their other amounts
    // still count in it. If the total's own bysf is 0, that row goes as well.
    db.exec(QStringLiteral("delete from djpb where bysf=0"));
    tx.commit();
    return readRecords(db, QStringLiteral("select * from djpb order by ysdj desc nulls last, rid"));
}

namespace {

// Gives the condition shared by counting and listing. A value outside the enumeration ends at
// "1=0" and selects nothing, rather than every bill of the route.
QString routeListCondition(RouteList list)
{
    switch (list) {
    case RouteList::UnpaidCash: return QStringLiteral("skfs=2 and sfbz=0 and ssje>0");
    case RouteList::CashTwoMonths: return QStringLiteral("skfs=2 and sfbz=0 and ssje>0 and znyf>=2");
    case RouteList::BankDebitTwoMonths: return QStringLiteral("skfs=1 and sfbz=0 and ssje>0 and znyf>=2");
    case RouteList::Deferred: return QStringLiteral("skfs=9");
    case RouteList::RemovedMeter: return QStringLiteral("skfs=7");
    }
    return QStringLiteral("1=0");
}

// The two lists chosen by skfs alone are ordered by rid only; those of owing customers go by
// customer number first.
bool orderedByCustomer(RouteList list)
{
    return list != RouteList::Deferred && list != RouteList::RemovedMeter;
}

} // namespace

int CountRouteList(Db& db, RouteList list, int route)
{
    return db.scalar(QStringLiteral("select count(*) from sf where xlbh=:r and ") + routeListCondition(list), {{":r", route}}).toInt();
}

QList<QVariantMap> RouteListRows(Db& db, RouteList list, int route)
{
    return readRecords(db,
                       QStringLiteral("select * from sf where xlbh=:r and ") + routeListCondition(list)
                           + (orderedByCustomer(list) ? QStringLiteral(" order by yhbh nulls first, rid") : QStringLiteral(" order by rid")),
                       {{":r", route}});
}

// Returns the new mark as text, read back from the table. A mark that was null becomes 1, because
// the comparison with 1 is not true and the else branch applies.
QString ToggleSelectionMark(Db& db, qint64 rid)
{
    // One statement, so a click is never lost between reading the mark and writing it.
    db.exec(QStringLiteral("update sf set SELE = case when SELE=1 then 0 else 1 end where rid=:r"), {{":r", rid}});
    return db.scalar(QStringLiteral("select SELE from sf where rid=:r"), {{":r", rid}}).toString();
}

namespace {

// The brackets around the "or" are needed because callers append "and bmdm=:d". Without them "and"
// would bind first, and rows with skfs=3 would come from every office.
QString unitCondition(UnitCollectionKind kind)
{
    switch (kind) {
    case UnitCollectionKind::All: return QStringLiteral("(skfs=3 or skfs=4)");
    case UnitCollectionKind::Collection: return QStringLiteral("skfs=3");
    case UnitCollectionKind::Vat: return QStringLiteral("skfs=4");
    }
    return QStringLiteral("1=0");
}

} // namespace

// The first volume is byys for all kinds together but sssl for a single kind; the last sum is byys
// in each case. The department is matched as given, so "1" does not stand for all offices here.
UnitCollectionTotals CountUnitCollection(Db& db, const QString& department, UnitCollectionKind kind)
{
    const QString volume = kind == UnitCollectionKind::All ? QStringLiteral("byys") : QStringLiteral("sssl");
    const QVariantList v = firstRow(db,
                                    QStringLiteral("select count(*) as sl1, sum(%1) as sl2, sum(ssje) as sl3, sum(byys) as sl4 "
                                                   "from sf where %2 and bmdm=:d")
                                        .arg(volume, unitCondition(kind)),
                                    {{":d", department}});
    return {v.value(0), v.value(1), v.value(2), v.value(3)};
}

QList<QVariantMap> UnitCollectionRows(Db& db, const QString& department, UnitCollectionKind kind)
{
    return readRecords(db,
                       QStringLiteral("select * from sf where %1 and bmdm=:d order by xlbh nulls first, yhbh nulls first, rid")
                           .arg(unitCondition(kind)),
                       {{":d", department}});
}

} // namespace ravik
