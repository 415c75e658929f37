#include "printing/collection_invoices.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

namespace ravik::collection {

namespace {

CounterRow counter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMWYFP"));
}

QString items(int month)
{
    return monthTable(QStringLiteral("tsda"), month);
}

} // namespace

MonthItems LoadItems(Db& db, const QString& dept, const DocumentMonth& m)
{
    const Binds b{{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
                  {QStringLiteral(":d"), dept}};
    const QString where = QStringLiteral(" from %1 where skfs=3 and sfrq>=:a and sfrq<:b and bmdm=:d").arg(items(m.month));
    MonthItems r;
    r.total = db.scalar(QStringLiteral("select count(*)") + where, b).toInt();
    r.unprinted = db.scalar(QStringLiteral("select count(*)") + where + QStringLiteral(" and kpbz is null"), b).toInt();
    QSqlQuery q = db.query(QStringLiteral("select *") + where + QStringLiteral(" and kpbz is null order by wydh nulls first, rid"), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintInvoice(Db& db, const QString& dept, int month, const ChargeRow& item, const WaterInvoiceOptions& options,
                  QString& box, QSet<qint64>& stamped)
{
    const int sheets = int(InvoiceSlices(InvoiceTotal(item)).size());
    const qint64 rid = item.value("rid").toLongLong();
    QList<qint64> stampedNow;
    const bool done = RunNumbered(db, counter(dept), box, sheets, [&] {
        QSqlQuery still = db.query(QStringLiteral("select kpbz from %1 where rid=:r%2").arg(items(month), db.dialect().rowLockSuffix()),
                                   {{QStringLiteral(":r"), rid}});
        if (!still.next() || (!still.value(0).isNull() && !stamped.contains(rid)))
            return false;
        still.finish();
        const QString numbers = FillWaterInvoice(item, options, box);
        const Binds meter{{QStringLiteral(":a"), item.text("sbbh")}, {QStringLiteral(":d"), item.text("bmdm")}};
        QSqlQuery q = db.query(QStringLiteral("select rid from %1 where sbbh=:a and bmdm=:d and fpbh is null").arg(items(month)), meter);
        while (q.next())
            stampedNow << q.value(0).toLongLong();
        Binds b = meter;
        b.insert(QStringLiteral(":b"), numbers);
        db.exec(QStringLiteral("update %1 set fpbh=:b, kpbz=1 where sbbh=:a and bmdm=:d and fpbh is null").arg(items(month)), b);
        return true;
    });
    if (done)
        for (qint64 r : stampedNow)
            stamped.insert(r);
    return done;
}

QString ReprintListSql(int month, bool wholeTable)
{
    if (wholeTable)
        return QStringLiteral("select * from %1 where skfs=3 and kpbz is not null and bmdm=:d order by rid").arg(items(month));
    return QStringLiteral("select * from %1 where skfs=3 and kpbz is not null and sfrq>=:a1 and sfrq<:a2 and bmdm=:d "
                          "order by fpbh nulls first, rid")
        .arg(items(month));
}

QList<ChargeRow> PickedItems(Db& db, const QString& dept, int month)
{
    QList<ChargeRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where kpbz is not null and sele=:a and bmdm=:d "
                                          "order by wydh nulls first, rid")
                               .arg(items(month)),
                           {{QStringLiteral(":a"), QStringLiteral("1")}, {QStringLiteral(":d"), dept}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

void ReprintInvoice(Db& db, const QString& dept, int month, const ChargeRow& item, const WaterInvoiceOptions& options,
                    QString& box)
{
    const int sheets = int(InvoiceSlices(InvoiceTotal(item)).size());
    RunNumbered(db, counter(dept), box, sheets, [&] {
        const QString numbers = FillWaterInvoice(item, options, box);
        db.exec(QStringLiteral("update %1 set kpbz=1, fpbh=:b where rid=:r").arg(items(month)),
                {{QStringLiteral(":b"), numbers}, {QStringLiteral(":r"), item.value("rid")}});
        // What the database procedure updatefp did: the meter's bill row carries the new numbers.
        db.exec(QStringLiteral("update sf set fpbh=:a1, kpbz=:a2 where sbbh=:a3 and bmdm=:d"),
                {{QStringLiteral(":a1"), numbers}, {QStringLiteral(":a2"), 1}, {QStringLiteral(":a3"), item.text("sbbh")},
                 {QStringLiteral(":d"), item.text("bmdm")}});
        return true;
    });
}

} // namespace ravik::collection
