#include "accounts/fire_meters.h"

#include "core/text/money.h"
#include "core/ui/record_store.h"

namespace ravik {

namespace {

constexpr Rounding kRound = Rounding::HalfAwayFromZero;

Money col(const QVariantMap& row, const char* name)
{
    const QVariant v = row.value(QString::fromLatin1(name));
    return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), kRound);
}

// The amount due of an attached meter with a given fire-water fee; FJF and BYSF are not part of it.
Money amountWithFireFee(const QVariantMap& m, Money fee)
{
    Money sum = fee + col(m, "sssl").times(col(m, "sfdj"), kRound);
    for (const char* c : {"wsclf", "wscqf", "wscznj", "znj", "wsf", "wsqf", "wsznj", "czf", "aqf", "aqqf", "aqznj", "xfqf"})
        sum += col(m, c);
    return sum.roundedTo(2, kRound);
}

} // namespace

QList<QVariantMap> fireMeters(Db& db)
{
    return readRecords(db, QStringLiteral("select * from sf where yhxz=3 order by XLBH nulls first, rid"));
}

int fireMeterCount(Db& db) { return db.scalar(QStringLiteral("select count(*)as sl from sf where yhxz=3")).toInt(); }

void clearFireMeterMarks(Db& db) { db.exec(QStringLiteral("update sf set sele=0 where yhxz=3 and sele=1")); }

void selectAllFireMeters(Db& db)
{
    Transaction tx(db);
    db.exec(QStringLiteral("update sf set sele=1 where yhxz=3 and sssl>0"));
    tx.commit();
}

QList<QVariantMap> fireMetersToApportion(Db& db)
{
    return readRecords(db, QStringLiteral("select * from sf where yhxz=3 and sele=1 and skfs<>9 order by XLBH nulls first, rid"));
}

QList<QVariantMap> fireMetersToCancel(Db& db)
{
    return readRecords(db, QStringLiteral("select * from sf where yhxz=3 and sele=1 order by XLBH nulls first, rid"));
}

void ApportionFireMeters(Db& db, const QDate& day)
{
    Transaction tx(db);
    for (const QVariantMap& f : fireMetersToApportion(db)) {
        const QString no = f.value("sbbh").toString();
        const QList<QVariantMap> attached =
            readRecords(db, QStringLiteral("select * from sf where xfsb=:a and sfbz=0 and byys>0 order by rid"), {{":a", no}});
        if (attached.isEmpty())
            continue;
        // Each share is rounded on its own, so the shares need not add up to the fire meter's volume.
        const Money share = Money::fromDouble(col(f, "sssl").toDouble() / double(attached.size()), kRound).roundedTo(2, kRound);
        const Money price = col(f, "sfdj");
        for (const QVariantMap& m : attached) {
            const Money fee = share.times(price, kRound).roundedTo(2, kRound);
            db.exec(QStringLiteral("update sf set xfsl=:s, xfje=:f, ssje=:j where rid=:r"),
                    {{":s", share.toDouble()}, {":f", fee.toDouble()}, {":j", amountWithFireFee(m, fee).toDouble()}, {":r", m.value("rid")}});
        }
        db.exec(QStringLiteral("update sf set bezu=:b, sfrq=:d, sfbz=10, sele=0 where rid=:r"),
                {{":b", QStringLiteral("已分摊收费")}, {":d", db.dateValue(day)}, {":r", f.value("rid")}});
    }
    tx.commit();
}

void CancelFireApportionment(Db& db)
{
    Transaction tx(db);
    for (const QVariantMap& f : fireMetersToCancel(db)) {
        const QList<QVariantMap> attached = readRecords(db, QStringLiteral("select * from sf where xfsb=:a and sfbz=0 and sssl>0 order by rid"),
                                                        {{":a", f.value("sbbh").toString()}});
        if (attached.isEmpty())
            continue;
        for (const QVariantMap& m : attached)
            db.exec(QStringLiteral("update sf set xfsl=0, xfje=0, ssje=:j where rid=:r"),
                    {{":j", amountWithFireFee(m, Money()).toDouble()}, {":r", m.value("rid")}});
        db.exec(QStringLiteral("update sf set bezu=null, sfbz=0, sele=0 where rid=:r"), {{":r", f.value("rid")}});
    }
    tx.commit();
}

QList<QVariantMap> attachedMeters(Db& db, const QString& fireMeterNo)
{
    return readRecords(db, QStringLiteral("select * from sf where xfsb=:a order by rid"), {{":a", fireMeterNo}});
}

int attachedMeterCount(Db& db, const QString& fireMeterNo)
{
    return db.scalar(QStringLiteral("select count(*)as sl from sf where xfsb=:a"), {{":a", fireMeterNo}}).toInt();
}

QList<QVariantMap> routeMetersByCustomer(Db& db, int route)
{
    return readRecords(db, QStringLiteral("select * from sf where  xlbh=:a  order by yhbh nulls first, rid"), {{":a", route}});
}

void clearRouteMarks(Db& db, int route) { db.exec(QStringLiteral("update sf set sele=0 where xlbh=:a and sele=1"), {{":a", route}}); }

int markedMeterCount(Db& db, int route)
{
    return db.scalar(QStringLiteral("select COUNT(*)AS SL from sf where xlbh=:a and sele=1"), {{":a", route}}).toInt();
}

void attachMarkedMeters(Db& db, int route, const QString& fireMeterNo)
{
    checkColumnValue(QStringLiteral("sf"), QStringLiteral("XFSB"), fireMeterNo, QStringLiteral("所属消防表"));
    Transaction tx(db);
    db.exec(QStringLiteral("update sf set xfsb=:f, sele=0 where xlbh=:a and sele=1"), {{":f", fireMeterNo}, {":a", route}});
    tx.commit();
}

} // namespace ravik
