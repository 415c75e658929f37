/*
 * Fills the result tables cbpb and cbpb1 with one month's meter-reading statistics. Both entry
 * points take table, condition and binds from billSource, load their routes or types in rid order,
 * and aggregate the bill rows with one grouped query. The groups are then matched to that list in
 * memory by key, so an entry without bills keeps its starting figures. Writing comes last, inside
 * RebuildResultTable, when the figures are already known.
 */
#include "reports/reading_reports.h"

#include "core/db/grouped_sums.h"

#include <QHash>
#include <QSqlQuery>

namespace ravik {

namespace {

// The bill rows of the period: sf for the current month, else the archive of that month.
struct BillSource {
    QString table;
    QString where; // with :lo and :hi bound when it names them
    bool current = false;
};

BillSource billSource(Db& db, const QString& period, const QDate& today, Binds& binds)
{
    // Parsed even when the period is the current one, so a malformed period throws before a query
    // runs or a result table is emptied.
    const MonthRange month = MonthBounds(period);
    if (IsCurrentPeriod(period, today))
        return {QStringLiteral("sf"), QStringLiteral("1=1"), true};
    // The archive table is picked by month number alone, so the CBRQ range is what fixes the year:
    // 200903 reads from 2009-03-01 up to, but not including, 2009-04-01.
    binds.insert(QStringLiteral(":lo"), db.dateValue(month.lower));
    binds.insert(QStringLiteral(":hi"), db.dateValue(month.upper));
    return {monthTable(QStringLiteral("dak"), month.month), QStringLiteral("CBRQ>=:lo and CBRQ<:hi"), false};
}

// Also gives 0 for the invalid QVariant that value() returns past the end of a list, which the
// route lookup relies on.
double number(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

} // namespace

void MeterReadingRouteCompute(Db& db, const QString& office, const QString& period, const QDate& today)
{
    Binds sourceBinds;
    const BillSource src = billSource(db, period, today, sourceBinds);
    struct Route {
        QVariant route, reader, office;
        double counted = 0, read = 0, unread = 0;
        QVariant volume{QMetaType(QMetaType::Double)}; // NULL for a route without bill rows: an empty route is no fault
    };
    QList<Route> routes;
    QSqlQuery q = office.isEmpty()
        ? db.query(QStringLiteral("select XILU, CBYM, BMDM from SFYUAN order by rid"))
        : db.query(QStringLiteral("select XILU, CBYM, BMDM from SFYUAN where BMDM=:o order by rid"), {{":o", office}});
    while (q.next())
        routes.append({q.value(0), q.value(1), q.value(2)});

    // In SQL "not in" is unknown for a NULL SKFS, so such a row falls to the else branch and is
    // not counted.
    const QString counted = QStringLiteral("sum(case when SKFS not in (7,11,12) then 1 else 0 end)");
    QString figures;
    if (src.current) {
        // A BYXD of -1 counts as not read. The sum of BYYS carries no SKFS condition, so meters
        // left out of the counts still add their volume.
        figures = counted + QStringLiteral(",sum(case when SKFS not in (7,11,12) and BYXD<>-1 then 1 else 0 end),"
                                           "sum(case when SKFS not in (7,11,12) and BYXD=-1 then 1 else 0 end),sum(BYYS)");
    } else {
        // Archived meters were all given a reading at month-end: every one counts as read.
        const QString n = office.isEmpty() ? counted : QStringLiteral("count(*)");
        // Must yield the same columns in the same order as the current-month variant, because the
        // loop below reads them by position.
        figures = n + QLatin1Char(',') + n + QStringLiteral(",0,sum(BYYS)");
    }
    // One grouped query; each route takes the figures of its number within its own office.
    QHash<QString, QVariantList> byRoute;
    QSqlQuery g = db.query(QStringLiteral("select XLBH, BMDM, %1 from %2 where %3 group by XLBH, BMDM").arg(figures, src.table, src.where),
                           sourceBinds);
    // The separator keeps the pairs apart: without it route 1 of office 12 and route 11 of office
    // 2 would share the key 112.
    while (g.next())
        byRoute.insert(g.value(0).toString() + QLatin1Char('|') + g.value(1).toString().trimmed(),
                       {g.value(2), g.value(3), g.value(4), g.value(5)});
    for (Route& r : routes) {
        if (r.route.isNull() || r.office.isNull())
            continue;
        // Without a matching group the list is empty: the three counts become 0 and the volume
        // stays NULL.
        const QVariantList row = byRoute.value(r.route.toString() + QLatin1Char('|') + r.office.toString().trimmed());
        r.counted = number(row.value(0));
        r.read = number(row.value(1));
        r.unread = number(row.value(2));
        if (!row.isEmpty())
            r.volume = row.value(3);
    }

    RebuildResultTable(db, QStringLiteral("cbpb"), [&] {
        Money counts[3], volume;
        for (const Route& r : routes) {
            InsertResultRow(db, QStringLiteral("cbpb"),
                            {{"XLBH", r.route}, {"CBY", r.reader}, {"SL1", r.counted}, {"SL2", r.read}, {"SL3", r.unread},
                             {"BYYS", r.volume}});
            // Each figure is rounded before it is added, while the route's own row stores the
            // unrounded double.
            counts[0] += Money::fromDouble(r.counted, Rounding::HalfAwayFromZero);
            counts[1] += Money::fromDouble(r.read, Rounding::HalfAwayFromZero);
            counts[2] += Money::fromDouble(r.unread, Rounding::HalfAwayFromZero);
            volume += Money::fromDouble(number(r.volume), Rounding::HalfAwayFromZero);
        }
        // Written even when there are no routes, then with zeros. XLBH is 99 for the current month
        // and NULL for a past one.
        InsertResultRow(db, QStringLiteral("cbpb"),
                        {{"XLBH", src.current ? QVariant(99) : QVariant()}, {"CBY", QStringLiteral("合计")},
                         {"SL1", counts[0].toDouble()}, {"SL2", counts[1].toDouble()}, {"SL3", counts[2].toDouble()},
                         {"BYYS", volume.toDouble()}});
    });
}

void MeterReadingTypeCompute(Db& db, const QString& office, const QString& period, const QDate& today)
{
    Binds sourceBinds;
    const BillSource src = billSource(db, period, today, sourceBinds);
    struct Type {
        QString name;
        QVariant price;
        QString description;
        double volume = 0, fee = 0;
    };
    QList<Type> types;
    QSqlQuery q = db.query(QStringLiteral("select YSXZ, SZHY, SFDJ, SM from YSXZK order by rid"));
    // Runs parallel to types: codes[i] belongs to types[i], so both must be appended together.
    QStringList codes;
    while (q.next()) {
        codes << q.value(0).toString().trimmed();
        types.append({q.value(1).toString().trimmed(), q.value(2), q.value(3).toString().trimmed()});
    }
    QString where = src.where;
    if (!office.isEmpty()) {
        where += QStringLiteral(" and BMDM=:o");
        sourceBinds.insert(QStringLiteral(":o"), office);
    }
    // Every type's volume from one pass over the bill rows; a type takes the group whose code is
    // its own exactly.
    QHash<QString, QVariant> volumes;
    // Rows with a NULL code belong to no type and so stay out of the total too, which is added up
    // from the types.
    for (const SummedGroup& g : SumGroups(db, {QStringLiteral("YSXZ")}, {{QStringLiteral("BYYS")}}, src.table, where, sourceBinds))
        if (!g.keys.value(0).isNull())
            volumes.insert(g.keys.value(0).toString(), g.sums.value(0));
    for (int i = 0; i < types.size(); ++i) {
        const QVariant v = volumes.value(codes[i]);
        if (!v.isNull()) {
            types[i].volume = v.toDouble();
            // A volume of 120 at a price of 2.5 gives a fee of 300; a NULL price converts to 0 and
            // gives no fee.
            types[i].fee = types[i].volume * types[i].price.toDouble();
        }
    }

    RebuildResultTable(db, QStringLiteral("cbpb1"), [&] {
        Money volume, fee;
        for (const Type& t : types) {
            volume += Money::fromDouble(t.volume, Rounding::HalfAwayFromZero);
            fee += Money::fromDouble(t.fee, Rounding::HalfAwayFromZero);
            if (t.volume != 0)
                InsertResultRow(db, QStringLiteral("cbpb1"),
                                {{"ysxz", t.name}, {"sfdj", t.price}, {"yssm", t.description}, {"byys", t.volume}, {"bysf", t.fee}});
        }
        // The total row depends on the summed volume, so a month without any volume leaves the
        // table empty.
        if (!volume.isZero())
            InsertResultRow(db, QStringLiteral("cbpb1"), {{"ysxz", QStringLiteral("合计")}, {"byys", volume.toDouble()}, {"bysf", fee.toDouble()}});
    });
}

} // namespace ravik
