#include "reports/surcharge_reports.h"

#include "core/db/grouped_sums.h"

#include <QHash>
#include <QSqlQuery>

namespace ravik {

namespace {

const QString kWspb = QStringLiteral("wspb");

QVariant amount(Money m) { return m.toDouble(); }
QVariant count(qint64 n) { return double(n); }

void appendRow(Db& db, const QString& label, const QVariant& ysje, const QVariant& yss = QVariant(),
               const QList<QPair<QString, QVariant>>& more = {})
{
    QList<QPair<QString, QVariant>> values{{"WSFX", label}, {"YSJE", ysje}};
    if (yss.isValid())
        values.append({"YSS", yss});
    values += more;
    InsertResultRow(db, kWspb, values);
}

} // namespace

void SanitationReportCompute(Db& db, const QString& office, const MonthRange& month, MeterRange range, int versionFlag)
{
    QString where = QStringLiteral("WSF+WSQF+WSZNJ>0 and BMDM=:office");
    if (range == MeterRange::Below700000)
        where += QStringLiteral(" and cast(SBBH as integer)<700000");
    else if (range == MeterRange::From700000)
        where += QStringLiteral(" and cast(SBBH as integer)>=700000");
    // Both classes of a journal in one grouped pass; a Null rate is in neither class.
    const QString homeClass = QStringLiteral("case when WSFL in (13,5,3) then 1 when WSFL not in (13,5,3) then 0 end");
    const QList<GroupedSum> sums{{QStringLiteral("WSF+WSQF"), true}, {QStringLiteral("WSZNJ"), true}, {QStringLiteral("1")}};
    Figures home, trade;
    for (const Journal& j : MonthJournals(month.month)) {
        QString rows = QStringLiteral("%1>=:lo and %1<:hi").arg(j.dateColumn);
        if (!j.validRows.isEmpty())
            rows += QStringLiteral(" and ") + j.validRows;
        rows += QStringLiteral(" and ") + where;
        const Binds binds{{":office", office}, {":lo", db.dateValue(month.lower)}, {":hi", db.dateValue(month.upper)}};
        for (const SummedGroup& g : SumGroups(db, {homeClass}, sums, j.table, rows, binds)) {
            if (g.keys.value(0).isNull())
                continue;
            Figures f;
            f.sums = {moneyOf(g.sums.value(0)), moneyOf(g.sums.value(1))};
            f.count = g.sums.value(2).toLongLong();
            (g.keys.value(0).toInt() == 1 ? home : trade).add(f);
        }
    }

    RebuildResultTable(db, kWspb, [&] {
        appendRow(db, QStringLiteral("卫生费(居民)"), amount(home.sum(0)), count(home.count));
        if (versionFlag == 1)
            appendRow(db, QStringLiteral("卫生费滞纳金"), amount(home.sum(1)));
        appendRow(db, QStringLiteral("卫生费(商业)"), amount(trade.sum(0)), count(trade.count));
        if (versionFlag == 1)
            appendRow(db, QStringLiteral("卫生费滞纳金"), amount(trade.sum(1)));
        appendRow(db, QStringLiteral("合计"), amount(home.sum(0) + home.sum(1) + trade.sum(0) + trade.sum(1)),
                  count(home.count + trade.count));
    });
}

void SecurityReportCompute(Db& db, const QString& office, const MonthRange& month, int versionFlag, bool computeButton)
{
    const Figures f = SumJournals(db, month, {QStringLiteral("AQF+AQQF"), QStringLiteral("AQZNJ")},
                                  QStringLiteral("AQF+AQQF+AQZNJ>0 and BMDM=:office"), {{":office", office}});
    RebuildResultTable(db, kWspb, [&] {
        QList<QPair<QString, QVariant>> more;
        if (computeButton)
            more.append({"CFJE", 0.0});
        appendRow(db, QStringLiteral("治安费"), amount(f.sum(0)), count(f.count), more);
        if (versionFlag == 1)
            appendRow(db, QStringLiteral("治安费滞纳金"), amount(f.sum(1)));
        appendRow(db, QStringLiteral("合计"), amount(versionFlag == 1 ? f.sum(0) + f.sum(1) : f.sum(0)), count(f.count));
    });
}

void SewageReportCompute(Db& db, const QString& office, const MonthRange& month)
{
    QList<QVariant> routes;
    QSqlQuery q = db.query(QStringLiteral("select xlbh from sf where bmdm=:a group by xlbh order by xlbh nulls first"),
                           {{":a", office}});
    while (q.next())
        routes.append(q.value(0));

    // One grouped query per journal rather than one per route; each route's figures are added in
    // journal order as before.
    QHash<QString, Figures> byRoute;
    for (const Journal& j : MonthJournals(month.month)) {
        QString sql = QStringLiteral("select XLBH, round(sum(WSCLF+WSCQF),2), count(*) from %1 where %2>=:lo and %2<:hi")
                          .arg(j.table, j.dateColumn);
        if (!j.validRows.isEmpty())
            sql += QStringLiteral(" and ") + j.validRows;
        sql += QStringLiteral(" and WSCLF+WSCQF+WSCZNJ>0 and BMDM=:office and XLBH is not null group by XLBH");
        QSqlQuery g = db.query(sql, {{":lo", db.dateValue(month.lower)}, {":hi", db.dateValue(month.upper)}, {":office", office}});
        while (g.next()) {
            Figures f;
            f.sums.append(moneyOf(g.value(1)));
            f.count = g.value(2).toLongLong();
            byRoute[g.value(0).toString()].add(f);
        }
    }
    QList<Figures> figures;
    for (const QVariant& route : routes) {
        Figures f;
        f.sums.append(Money());
        if (!route.isNull())
            f.add(byRoute.value(route.toString()));
        figures.append(f);
    }

    RebuildResultTable(db, kWspb, [&] {
        for (int i = 0; i < routes.size(); ++i) {
            const QVariant route = routes[i].isNull() ? QVariant() : QVariant(routes[i].toString());
            appendRow(db, QStringLiteral("污水处理费"), amount(figures[i].sum(0)), count(figures[i].count),
                      {{"CFJE", 0.0}, {"CKS", 0.0}, {"XLBH", route}, {"bmdm", office}});
        }
        // Inside the rebuild, so the sums take in this run's rows only.
        QSqlQuery t = db.query(QStringLiteral("select sum(ysje),sum(yss),sum(cfje),sum(cks) from wspb where bmdm=:a"),
                               {{":a", office}});
        t.next();
        appendRow(db, QStringLiteral("合计"), t.value(0), t.value(1), {{"CFJE", t.value(2)}, {"CKS", t.value(3)}});
    });
}

} // namespace ravik
