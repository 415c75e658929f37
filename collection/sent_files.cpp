#include "collection/sent_files.h"

#include "core/db/db.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>

namespace ravik {

namespace {

const char* const kFileColumns = "f.rid, f.PCH, f.WJMC, f.LX, f.KHYH, f.BMDM, f.ZD, f.LJ, f.RQ, f.SJ, f.HS, f.JE";

SentFile readFile(const QSqlQuery& q)
{
    SentFile f;
    f.id = q.value(0).toLongLong();
    f.run = q.value(1).toLongLong();
    f.name = q.value(2).toString().trimmed();
    f.kind = q.value(3).toString().trimmed();
    f.bankCode = q.value(4).toString().trimmed();
    f.departmentCode = q.value(5).toString().trimmed();
    f.station = q.value(6).toString().trimmed();
    f.path = q.value(7).toString().trimmed();
    f.day = Db::toDate(q.value(8));
    f.written = Db::toDateTime(q.value(9));
    f.rows = q.value(10).toInt();
    f.amount = Money::fromDouble(q.value(11).toDouble(), Rounding::HalfAwayFromZero);
    return f;
}

// The files a query gives, each with the rows it still holds (count and sum in the last two columns).
QList<SentFile> filesHolding(Db& db, const QString& where, Binds binds, int state, const QString& order)
{
    binds.insert(QStringLiteral(":state"), state);
    QSqlQuery q = db.query(QStringLiteral("select %1, count(*), sum(sf.SSJE) from fswj f "
                                          "join fswjmx m on m.WJID = f.rid "
                                          "join sf on sf.rid = m.SFRID and sf.SBBH = m.SBBH "
                                          "where %2 and sf.SFBZ = :state "
                                          "and not exists (select 1 from fswjmx n where n.SFRID = m.SFRID and n.WJID > m.WJID) "
                                          "group by f.rid, f.PCH, f.WJMC, f.LX, f.KHYH, f.BMDM, f.ZD, f.LJ, f.RQ, f.SJ, f.HS, f.JE "
                                          "order by %3")
                               .arg(QLatin1String(kFileColumns), where, order),
                           binds);
    QList<SentFile> out;
    while (q.next()) {
        SentFile f = readFile(q);
        f.held = q.value(12).toInt();
        f.heldAmount = Money::fromDouble(q.value(13).toDouble(), Rounding::HalfAwayFromZero);
        out << f;
    }
    return out;
}

} // namespace

QString ThisStation()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("本机") : host.left(64);
}

void RecordSentFile(Db& db, SentFile& f)
{
    QSqlQuery q = db.query(QStringLiteral("insert into fswj (PCH, WJMC, LX, KHYH, BMDM, ZD, LJ, RQ, SJ, HS, JE) "
                                          "values (:pch, :wjmc, :lx, :khyh, :bmdm, :zd, :lj, :rq, :sj, :hs, :je) returning rid"),
                           {{":pch", f.run}, {":wjmc", f.name}, {":lx", f.kind},
                            {":khyh", f.bankCode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f.bankCode)},
                            {":bmdm", f.departmentCode}, {":zd", f.station}, {":lj", f.path}, {":rq", db.dateValue(f.day)},
                            {":sj", db.dateTimeValue(f.written)}, {":hs", f.rows}, {":je", f.amount.toDouble()}});
    q.next();
    f.id = q.value(0).toLongLong();
    q.finish();
    if (f.run == 0) {
        f.run = f.id;
        db.exec(QStringLiteral("update fswj set PCH=:p where rid=:r"), {{":p", f.run}, {":r", f.id}});
    }
}

int LinkSentRows(Db& db, qint64 fileId, const QString& condition, const Binds& binds)
{
    Binds b = binds;
    b.insert(QStringLiteral(":wjid"), fileId);
    return db.exec(QStringLiteral("insert into fswjmx (WJID, SFRID, SBBH, JE) select :wjid, rid, SBBH, SSJE from sf where ") + condition,
                   b);
}

void ForgetSentFile(Db& db, qint64 fileId)
{
    db.exec(QStringLiteral("delete from fswjmx where WJID=:f"), {{":f", fileId}});
    db.exec(QStringLiteral("delete from fswj where rid=:f"), {{":f", fileId}});
}

QString RowsHeldCondition()
{
    return QStringLiteral("sf.SFBZ = :state and exists (select 1 from fswjmx m where m.WJID = :wjid and m.SFRID = sf.rid "
                          "and m.SBBH = sf.SBBH and not exists (select 1 from fswjmx n where n.SFRID = m.SFRID and n.WJID > m.WJID))");
}

QList<SentFile> FilesHoldingRowsAt(Db& db, const QString& path, int state)
{
    return filesHolding(db, QStringLiteral("f.WJMC = :name and f.LJ = :path and f.ZD = :zd"),
                        {{":name", QFileInfo(path).fileName()}, {":path", path}, {":zd", ThisStation()}}, state,
                        QStringLiteral("f.rid"));
}

QList<SentFile> FilesHoldingRowsOf(Db& db, const QString& bankCode, const QString& departmentCode, int state)
{
    return filesHolding(db, QStringLiteral("sf.KHYH = :k and sf.BMDM = :d"), {{":k", bankCode}, {":d", departmentCode}}, state,
                        QStringLiteral("f.rid desc"));
}

QList<SentFile> MissingFilesOfThisStation(Db& db, const QStringList& kinds, int state)
{
    QStringList holders;
    Binds b{{":zd", ThisStation()}};
    for (int i = 0; i < kinds.size(); ++i) {
        holders << QStringLiteral(":lx%1").arg(i);
        b.insert(holders.last(), kinds[i]);
    }
    // The files not on disk first (a look at the folder, no rows read); only those are asked
    // whether they still hold rows.
    QStringList missing;
    QSqlQuery q = db.query(QStringLiteral("select rid, LJ from fswj where ZD = :zd and LX in (%1) order by rid").arg(holders.join(',')), b);
    while (q.next())
        if (!QFileInfo::exists(q.value(1).toString().trimmed()))
            missing << q.value(0).toString();
    q.finish();
    if (missing.isEmpty())
        return {};
    // our own keys, never outside input
    return filesHolding(db, QStringLiteral("f.rid in (%1)").arg(missing.join(',')), {}, state, QStringLiteral("f.rid"));
}

QList<qint64> RowsHeldBy(Db& db, qint64 fileId, int state)
{
    QSqlQuery q = db.query(QStringLiteral("select rid from sf where ") + RowsHeldCondition() + QStringLiteral(" order by rid"),
                           {{":wjid", fileId}, {":state", state}});
    QList<qint64> out;
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

QString DescribeSentFile(const SentFile& f)
{
    return QStringLiteral("%1（工作站 %2，%3，%4 生成，部门%5）")
        .arg(f.name, f.station, QDir::toNativeSeparators(f.path), f.written.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             f.departmentCode);
}

} // namespace ravik
