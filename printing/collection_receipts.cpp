#include "printing/collection_receipts.h"

#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

namespace ravik::collection_receipts {

namespace {

QString items(int month)
{
    return monthTable(QStringLiteral("tsda"), month);
}

// The items the batch prints.
QString pendingCondition(Kind kind)
{
    return kind == Kind::Collection
        ? QStringLiteral("wsfp is null and coalesce(WSF,0)+coalesce(WSQF,0)+coalesce(AQF,0)+coalesce(AQQF,0)+coalesce(WSCLF,0)+coalesce(WSCQF,0)>0 and (skfs=3 or skfs=4)")
        : QStringLiteral("skfs=4 and (wpbz<>1 or wsfp is null) and coalesce(WSCLF,0)+coalesce(WSCQF,0)+coalesce(WSF,0)+coalesce(WSQF,0)>0");
}

} // namespace

MonthItems LoadItems(Db& db, Kind kind, const QString& dept, const DocumentMonth& m)
{
    const Binds b{{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
                  {QStringLiteral(":d"), dept}};
    const QString period = QStringLiteral(" and sfrq>=:a and sfrq<:b and bmdm=:d");
    MonthItems r;
    if (kind == Kind::Collection) {
        const QString counted = QStringLiteral(" from %1 where coalesce(WSF,0)+coalesce(WSQF,0)+coalesce(AQF,0)+coalesce(AQQF,0)+coalesce(WSCLF,0)+coalesce(WSCQF,0)>0 and skfs=3").arg(items(m.month)) + period;
        r.total = db.scalar(QStringLiteral("select count(*)") + counted, b).toInt();
        r.unprinted = db.scalar(QStringLiteral("select count(*)") + counted + QStringLiteral(" and wsfp is null"), b).toInt();
    } else {
        r.total = db.scalar(QStringLiteral("select count(*) from %1 where skfs=4 and coalesce(WSCLF,0)+coalesce(WSCQF,0)+coalesce(WSF,0)+coalesce(WSQF,0)>0").arg(items(m.month)) + period, b)
                      .toInt();
        r.unprinted = db.scalar(QStringLiteral("select count(*) from %1 where %2").arg(items(m.month), pendingCondition(kind)) + period, b)
                          .toInt();
    }
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where %2").arg(items(m.month), pendingCondition(kind)) + period
                               + QStringLiteral(" order by wydh nulls first, rid"),
                           b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintItemReceipt(Db& db, Kind kind, const QString& dept, int month, const ReceiptHost& host, QString& box,
                      QSet<qint64>& stamped)
{
    const ChargeRow item = host.receiptRow();
    const qint64 rid = item.value("rid").toLongLong();
    QList<qint64> stampedNow;
    const bool done = RunNumbered(db, departmentCounter(dept, QStringLiteral("BMWYDSP")), box, 1, [&] {
        QSqlQuery still = db.query(QStringLiteral("select wsfp, wpbz from %1 where rid=:r%2").arg(items(month), db.dialect().rowLockSuffix()),
                                   {{QStringLiteral(":r"), rid}});
        if (!still.next())
            return false;
        const bool numbered = !still.value(0).isNull();
        const bool reprintable = kind == Kind::Vat && !still.value(1).isNull() && still.value(1).toInt() != 1;
        still.finish();
        if (numbered && !reprintable && !stamped.contains(rid))
            return false;
        const QString number = PadDocumentNumber(box.trimmed(), 7);
        PrintReceipt(host, false);
        if (kind == Kind::Vat)
            db.exec(QStringLiteral("update %1 set wsfp=:b where rid=:r").arg(items(month)),
                    {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), rid}});
        const Binds meter{{QStringLiteral(":a"), item.text("sbbh")}, {QStringLiteral(":d"), item.text("bmdm")}};
        QSqlQuery q = db.query(QStringLiteral("select rid from %1 where sbbh=:a and bmdm=:d and wsfp is null").arg(items(month)), meter);
        while (q.next())
            stampedNow << q.value(0).toLongLong();
        Binds b = meter;
        b.insert(QStringLiteral(":b"), number);
        db.exec(QStringLiteral("update %1 set wsfp=:b where sbbh=:a and bmdm=:d and wsfp is null").arg(items(month)), b);
        box = AdvanceNumberText(box);
        return true;
    });
    if (done)
        for (qint64 r : stampedNow)
            stamped.insert(r);
    return done;
}

QString ReprintListSql(Kind kind, int month)
{
    if (kind == Kind::Collection)
        return QStringLiteral("select * from %1 where wsfp is not null and (skfs=3 or skfs=4) and sfrq>=:a and sfrq<:b "
                              "and bmdm=:d order by wydh nulls first, rid")
            .arg(items(month));
    return QStringLiteral("select * from %1 where skfs=4 and sfrq>=:a and sfrq<:b and (wpbz is not null or wsfp is not null) "
                          "and bmdm=:d order by wydh nulls first, rid")
        .arg(items(month));
}

QList<ChargeRow> PickedItems(Db& db, Kind kind, const QString& dept, int month)
{
    QList<ChargeRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where wsfp is not null and sele=:s and %2 and bmdm=:d "
                                          "order by wydh nulls first, rid")
                               .arg(items(month), kind == Kind::Collection ? QStringLiteral("(skfs=3 or skfs=4)")
                                                                           : QStringLiteral("skfs=4")),
                           {{QStringLiteral(":s"), QStringLiteral("1")}, {QStringLiteral(":d"), dept}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

CounterRow ReprintCounter(Db& db, Kind kind, const QString& dept)
{
    if (kind == Kind::Collection)
        return departmentCounter(dept, QStringLiteral("BMWYDSP"));
    if (db.scalar(QStringLiteral("select count(*) from base where SM=:s"), {{QStringLiteral(":s"), QStringLiteral("卫生编号")}}).toInt() == 0)
        db.exec(QStringLiteral("insert into base (SM, ST) values (:s, 0)"), {{QStringLiteral(":s"), QStringLiteral("卫生编号")}});
    return CounterRow{QStringLiteral("base"), QStringLiteral("ST"), {{QStringLiteral("SM"), QStringLiteral("卫生编号")}}};
}

void ReprintItemReceipt(Db& db, Kind kind, const QString& dept, int month, const ReceiptHost& host, QString& box)
{
    const ChargeRow item = host.receiptRow();
    const CounterRow counter = ReprintCounter(db, kind, dept);
    RunNumbered(db, counter, box, 1, [&] {
        const QString number = PadDocumentNumber(box.trimmed(), 8);
        PrintReceipt(host, false);
        db.exec(QStringLiteral("update %1 set wsfp=:b, sele='0' where rid=:r").arg(items(month)),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), item.value("rid")}});
        db.exec(QStringLiteral("update sf set wsfp=:b where sbbh=:a and bmdm=:d and %1")
                    .arg(kind == Kind::Collection ? QStringLiteral("(skfs=3 or skfs=4)") : QStringLiteral("skfs=4")),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":a"), item.text("sbbh")}, {QStringLiteral(":d"), item.text("bmdm")}});
        box = AdvanceNumberText(box);
        return true;
    });
}

} // namespace ravik::collection_receipts
