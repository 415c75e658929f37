#include "accounts/fire_meters.h"

#include "core/db/dialect.h"
#include "core/text/money.h"
#include "core/ui/record_store.h"

#include <algorithm>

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

const char* const kToApportion = "select * from sf where yhxz=3 and sele=1 and skfs<>9 order by XLBH nulls first, rid";
const char* const kToCancel = "select * from sf where yhxz=3 and sele=1 order by XLBH nulls first, rid";

QList<QVariantMap> lockedRows(Db& db, const QString& sql, const Binds& binds = {})
{
    return readRecords(db, sql + db.dialect().rowLockSuffix(), binds);
}

// Unpaid (0) or settled by an earlier apportionment (10); any other state was paid at the
// counter or by the bank, and an apportionment must not overwrite it.
bool settledByApportionment(const QVariantMap& fireMeter)
{
    const int state = fireMeter.value("sfbz").toInt();
    return state == 0 || state == 10;
}

// An attached meter's fire-water volume and fee, its amount due rebuilt; the row is locked and
// still unpaid, which the statement checks once more.
void writeShare(Db& db, const QVariantMap& m, Money share, Money fee)
{
    const int n = db.exec(QStringLiteral("update sf set xfsl=:s, xfje=:f, ssje=:j where rid=:r and sfbz=0"),
                          {{":s", share.toDouble()}, {":f", fee.toDouble()}, {":j", amountWithFireFee(m, fee).toDouble()},
                           {":r", m.value("rid")}});
    if (n != 1)
        throw UserError(QStringLiteral("水表%1已收费，本次分摊未作任何更改！").arg(m.value("sbbh").toString().trimmed()));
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
    return readRecords(db, QString::fromLatin1(kToApportion));
}

QList<QVariantMap> fireMetersToCancel(Db& db)
{
    return readRecords(db, QString::fromLatin1(kToCancel));
}

namespace {

// What the fire meter owes beyond its water: the charges no share carries.
Money ownCharges(const QVariantMap& fireMeter)
{
    Money sum;
    for (const char* c : {"wsclf", "wscqf", "wscznj", "znj", "wsf", "wsqf", "wsznj", "czf", "aqf", "aqqf", "aqznj", "xfqf"})
        sum += col(fireMeter, c);
    return sum.roundedTo(2, kRound);
}

} // namespace

QStringList ApportionFireMeters(Db& db, const QDate& day, QStringList* owing)
{
    Transaction tx(db);
    QStringList paid;
    // The fire meters and their attached meters are read under their row locks, so a payment at
    // the counter either lands before the run (and the meter is no longer taken) or waits for it.
    for (const QVariantMap& f : lockedRows(db, QString::fromLatin1(kToApportion))) {
        const QString no = f.value("sbbh").toString().trimmed();
        if (!settledByApportionment(f)) {
            paid << no;
            continue;
        }
        if (const Money own = ownCharges(f); own > Money()) {
            if (owing)
                *owing << QStringLiteral("%1 违约金等%2元").arg(no, own.format00());
            continue;
        }
        const QList<QVariantMap> attached =
            lockedRows(db, QStringLiteral("select * from sf where xfsb=:a and sfbz=0 and byys>0 order by rid"), {{":a", f.value("sbbh")}});
        if (attached.isEmpty())
            continue;
        // A second run shares the volume anew only over every meter that holds a share of it: a
        // share already paid, or out at the bank, would otherwise be charged a second time.
        const int holders = db.scalar(QStringLiteral("select count(*) from sf where xfsb=:a and (xfje<>0 or xfsl<>0)"),
                                      {{":a", f.value("sbbh")}})
                                .toInt();
        const int eligibleHolders = int(std::count_if(attached.begin(), attached.end(), [](const QVariantMap& m) {
            return m.value("xfje").toDouble() != 0 || m.value("xfsl").toDouble() != 0;
        }));
        if (holders != eligibleHolders) {
            paid << no;
            continue;
        }
        // The share and the fee are each rounded once, to cents; the shares need not add up to
        // the fire meter's volume.
        const double volume = f.value("sssl").isNull() ? 0.0 : f.value("sssl").toDouble();
        const Money share = Money::fromDouble(volume / double(attached.size()), 2, kRound);
        const Money fee = share.times(col(f, "sfdj"), kRound, 2);
        for (const QVariantMap& m : attached)
            writeShare(db, m, share, fee);
        db.exec(QStringLiteral("update sf set bezu=:b, sfrq=:d, sfbz=10, sele=0 where rid=:r"),
                {{":b", QStringLiteral("已分摊收费")}, {":d", db.dateValue(day)}, {":r", f.value("rid")}});
    }
    tx.commit();
    return paid;
}

FireUndoOutcome CancelFireApportionment(Db& db)
{
    Transaction tx(db);
    FireUndoOutcome out;
    for (const QVariantMap& f : lockedRows(db, QString::fromLatin1(kToCancel))) {
        const QString no = f.value("sbbh").toString().trimmed();
        // A fire meter paid at the counter keeps its charge state: only an apportionment is undone.
        if (!settledByApportionment(f)) {
            out.paidFireMeters << no;
            continue;
        }
        // Every attached meter under its lock first, whatever its state: a payment at the counter
        // either committed before (and is seen here) or waits for this run.
        QStringList paidShares, carried;
        QList<QVariantMap> attached;
        for (const QVariantMap& m : lockedRows(db, QStringLiteral("select * from sf where xfsb=:a order by rid"), {{":a", f.value("sbbh")}})) {
            const bool unpaid = !m.value("sfbz").isNull() && m.value("sfbz").toInt() == 0;
            const bool share = col(m, "xfsl") != Money() || col(m, "xfje") != Money();
            if (!unpaid && m.value("sfbz").toInt() != 0 && share)
                paidShares << m.value("sbbh").toString().trimmed();
            else if (unpaid && share)
                attached << m;
            else if (unpaid && col(m, "xfqf") != Money())
                carried << m.value("sbbh").toString().trimmed();
        }
        // A share some attached meter has paid (or that is out at the bank or in collection)
        // stays: taking it back would charge the fire water again in full while that meter's
        // payment still holds part of it.
        if (!paidShares.isEmpty()) {
            out.paidShares << QStringLiteral("消防表%1的分摊已由水表%2收费，未注销分摊，请先注销这些水表的收费").arg(no, paidShares.join(QStringLiteral("、")));
            continue;
        }
        if (attached.isEmpty()) {
            // A month-end moved the shares into the meters' fire arrears (XFQF) and put the fire
            // meter back to unpaid: that month is closed, and nothing here can be taken back.
            if (!carried.isEmpty())
                out.carriedShares << QStringLiteral("消防表%1的分摊已在月末结转时转入水表%2的消防欠费，不能注销分摊！如需更正请在用户资料维护中修改消防欠费")
                                         .arg(no, carried.join(QStringLiteral("、")));
            else
                out.nothingShared << no;
            continue;
        }
        for (const QVariantMap& m : attached)
            writeShare(db, m, Money(), Money());
        db.exec(QStringLiteral("update sf set bezu=null, sfbz=0, sele=0 where rid=:r"), {{":r", f.value("rid")}});
        ++out.undone;
    }
    tx.commit();
    return out;
}

QString FireUndoMessage(const FireUndoOutcome& o)
{
    QStringList lines{o.undone > 0 ? QStringLiteral("注销成功！") : QStringLiteral("没有注销任何分摊！")};
    if (!o.paidFireMeters.isEmpty())
        lines << FireMetersLeftAlone(o.paidFireMeters, QStringLiteral("注销分摊"));
    lines << o.paidShares << o.carriedShares;
    if (!o.nothingShared.isEmpty())
        lines << QStringLiteral("以下消防表没有可注销的分摊：%1").arg(o.nothingShared.join(QStringLiteral("、")));
    return lines.join(QLatin1Char('\n'));
}

QString FireMetersLeftAlone(const QStringList& meters, const QString& run)
{
    if (meters.isEmpty())
        return {};
    return QStringLiteral("以下消防表已收费，未%1：%2").arg(run, meters.join(QStringLiteral("、")));
}

QString FireMetersOwing(const QStringList& owing)
{
    if (owing.isEmpty())
        return {};
    return QStringLiteral("以下消防表还有分摊不能转走的费用，未分摊，请先收取或在资料修改中处理：%1").arg(owing.join(QStringLiteral("、")));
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
