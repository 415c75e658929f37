/*
 * Keeps the record of the written files in fswj and of their bill rows in fswjmx, and works out
 * from it which file holds a row now. A row can be linked to several files; the link with the
 * highest file id counts, and only while the row is at the asked charge state. RecordSentFile must
 * come first, because LinkSentRows needs the id it sets; MarkSentFilePlaced follows once the file
 * is renamed. No function here opens a transaction, so the caller decides what is committed
 * together.
 */
#include "collection/sent_files.h"

#include "collection/bank_text_files.h"
#include "core/db/db.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>

namespace ravik {

namespace {

// readFile reads these columns by position, so a change of order or number here must be made there
// and in kFileColumnCount too. The prefix f obliges each query that uses the list to alias fswj as
// f.
const char* const kFileColumns =
    "f.rid, f.PCH, f.WJMC, f.LX, f.KHYH, f.BMDM, f.ZD, f.LJ, f.RQ, f.SJ, f.HS, f.JE, f.FZBZ, f.WJZY, f.SDSJ, f.CPLJ";
const int kFileColumnCount = 16;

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
    // NULL counts as placed. FilesNotYetPlaced agrees, since its test FZBZ = 0 does not match NULL
    // either.
    f.placed = q.value(12).isNull() || q.value(12).toInt() != 0;
    f.digest = q.value(13).toString().trimmed();
    f.delivered = q.value(14).isNull() ? QDateTime() : Db::toDateTime(q.value(14));
    f.copyPath = q.value(15).toString().trimmed();
    return f;
}

// The files a query gives, each with the rows it still holds (count and sum in the last two columns).
QList<SentFile> filesHolding(Db& db, const QString& where, Binds binds, int state, const QString& order)
{
    // The condition in `where` may name columns of f, m and sf, as it is applied inside the
    // grouped query before the rows are counted. The inner query keeps a link only if no newer one
    // exists: a row linked to files 5 and 9 counts for 9 alone. A file with no row left at the
    // state forms no group and is absent from the answer, so held is at least 1 in each result.
    binds.insert(QStringLiteral(":state"), state);
    // A row's newer link is looked up by the index of links in file order: one probe per row,
    // whatever the planner thinks the tables hold.
    // Grouped by the file's key alone; its columns are joined to the few groups afterwards.
    QSqlQuery q = db.query(QStringLiteral("select %1, h.n, h.s from (select m.WJID as wjid, count(*) as n, sum(sf.SSJE) as s "
                                          "from fswj f "
                                          "join fswjmx m on m.WJID = f.rid "
                                          "join sf on sf.rid = m.SFRID and sf.SBBH = m.SBBH "
                                          "where %2 and sf.SFBZ = :state "
                                          "and not exists (select 1 from fswjmx n where n.SFRID = m.SFRID and n.WJID > m.WJID) "
                                          "group by m.WJID) h "
                                          "join fswj f on f.rid = h.wjid "
                                          "order by %3")
                               .arg(QLatin1String(kFileColumns), where, order),
                           binds);
    QList<SentFile> out;
    while (q.next()) {
        SentFile f = readFile(q);
        f.held = q.value(kFileColumnCount).toInt();
        // Summed from SSJE as the bill rows have it now, not from the JE saved with the links, so
        // it can differ from f.amount even when all rows are still held.
        f.heldAmount = Money::fromDouble(q.value(kFileColumnCount + 1).toDouble(), Rounding::HalfAwayFromZero);
        out << f;
    }
    return out;
}

// Binds :lx0, :lx1 ... for a list of kinds; answers the placeholders joined by commas.
QString kindHolders(const QStringList& kinds, Binds& b)
{
    // Two kinds give ":lx0,:lx1" and two binds added to those already in b. The list must not be
    // empty, as the callers put the result between the brackets of an SQL "in".
    QStringList holders;
    for (int i = 0; i < kinds.size(); ++i) {
        holders << QStringLiteral(":lx%1").arg(i);
        b.insert(holders.last(), kinds[i]);
    }
    return holders.join(QLatin1Char(','));
}

} // namespace

namespace {
QString& stationName()
{
    static QString name;
    return name;
}
} // namespace

void SetThisStationName(const QString& name) { stationName() = name; }

QString ThisStation()
{
    if (!stationName().isEmpty())
        return stationName();
    const QString host = QSysInfo::machineHostName();
    // Cut to 64 characters here, so that the name recorded with a file and the name later compared
    // with it are shortened alike.
    return host.isEmpty() ? QStringLiteral("本机") : host.left(64);
}

void RecordSentFile(Db& db, SentFile& f)
{
    // An empty bank code is stored as NULL, which readFile turns back into an empty string.
    QSqlQuery q = db.query(QStringLiteral("insert into fswj (PCH, WJMC, LX, KHYH, BMDM, ZD, LJ, RQ, SJ, HS, JE, FZBZ, WJZY) "
                                          "values (:pch, :wjmc, :lx, :khyh, :bmdm, :zd, :lj, :rq, :sj, :hs, :je, 0, :wjzy) returning rid"),
                           {{":pch", f.run}, {":wjmc", f.name}, {":lx", f.kind},
                            {":khyh", f.bankCode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(f.bankCode)},
                            {":bmdm", f.departmentCode}, {":zd", f.station}, {":lj", f.path}, {":rq", db.dateValue(f.day)},
                            {":sj", db.dateTimeValue(f.written)}, {":hs", f.rows}, {":je", f.amount.toDouble()},
                            {":wjzy", f.digest}});
    q.next();
    f.id = q.value(0).toLongLong();
    f.placed = false;
    q.finish();
    // The first file of a run cannot know its id before the insert, so PCH is set by a second
    // statement. If the insert gives rid 41, PCH becomes 41, and a caller that passes run 41 for
    // its next files keeps them in the same run.
    if (f.run == 0) {
        f.run = f.id;
        db.exec(QStringLiteral("update fswj set PCH=:p where rid=:r"), {{":p", f.run}, {":r", f.id}});
    }
}

void MarkSentFilePlaced(Db& db, qint64 fileId, const QString& digest)
{
    // The delivery columns are cleared as well, so a file that is generated again after a delivery
    // counts as undelivered.
    db.exec(QStringLiteral("update fswj set FZBZ=1, WJZY=:z, SDSJ=NULL, CPLJ=NULL where rid=:r"), {{":z", digest}, {":r", fileId}});
}

void MarkSentFileDelivered(Db& db, qint64 fileId, const QDateTime& when, const QString& copyPath)
{
    db.exec(QStringLiteral("update fswj set SDSJ=:t, CPLJ=:c where rid=:r"),
            {{":t", db.dateTimeValue(when)},
             {":c", copyPath.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(copyPath)},
             {":r", fileId}});
}

void MarkSentFileWithdrawn(Db& db, qint64 fileId, const QString& movedTo)
{
    // Only CHLJ changes. It is not among kFileColumns, so a SentFile does not show it, and the
    // links of the file stay as they are.
    db.exec(QStringLiteral("update fswj set CHLJ=:c where rid=:r"), {{":c", movedTo}, {":r", fileId}});
}

void AnalyzeSentFiles(Db& db)
{
    if (db.backend() != Backend::Postgres)
        return;
    db.exec(QStringLiteral("analyze fswj"));
    db.exec(QStringLiteral("analyze fswjmx"));
}

FileOnDisk LookForSentFile(const SentFile& f)
{
    // The digest is compared before the temporary file is looked for, so a file already renamed
    // but still recorded as unplaced is found in place.
    if (f.digest.isEmpty()) {
        // A file of a build that kept no digest: whatever is at its path stands for it.
        if (QFileInfo::exists(f.path))
            return FileOnDisk::InPlace;
    } else if (OutputTextFile::digestOfFile(f.path) == f.digest) {
        return FileOnDisk::InPlace;
    }
    // The rename takes the temporary file away: while it is there, the file never was in place.
    if (!f.placed && QFileInfo::exists(OutputTextFile::temporaryPath(f.path)))
        return FileOnDisk::NeverPlaced;
    return FileOnDisk::Gone;
}

int LinkSentRows(Db& db, qint64 fileId, const QString& condition, const Binds& binds)
{
    // The condition becomes part of the SQL text, so values belong in `binds`. The name :wjid is
    // taken: a caller's bind of that name would be overwritten.
    Binds b = binds;
    b.insert(QStringLiteral(":wjid"), fileId);
    return db.exec(QStringLiteral("insert into fswjmx (WJID, SFRID, SBBH, JE) select :wjid, rid, SBBH, SSJE from sf where ") + condition,
                   b);
}

void ForgetSentFile(Db& db, qint64 fileId)
{
    // With the links gone, the next older link of each row is its latest again: a row linked to
    // files 5 and 9 goes back to file 5 when 9 is forgotten.
    db.exec(QStringLiteral("delete from fswjmx where WJID=:f"), {{":f", fileId}});
    db.exec(QStringLiteral("delete from fswj where rid=:f"), {{":f", fileId}});
}

QString RowsHeldCondition()
{
    // The same test of state, SBBH and newest link as in filesHolding; the two must change
    // together, or the counts shown for a file no longer match the rows RowsHeldBy gives.
    return QStringLiteral("sf.SFBZ = :state and exists (select 1 from fswjmx m where m.WJID = :wjid and m.SFRID = sf.rid "
                          "and m.SBBH = sf.SBBH and not exists (select 1 from fswjmx n where n.SFRID = m.SFRID and n.WJID > m.WJID))");
}

QList<SentFile> FilesHoldingRowsAt(Db& db, const QString& path, int state)
{
    return filesHolding(db, QStringLiteral("f.WJMC = :name and f.LJ = :path"), {{":name", QFileInfo(path).fileName()}, {":path", path}},
                        state, QStringLiteral("f.rid"));
}

QList<SentFile> FilesOfNameHoldingRows(Db& db, const QString& name, const QDate& day, const int state)
{
    // The day the name carries, as a day: "on a day" means >= day and < day + 1.
    return filesHolding(db, QStringLiteral("f.WJMC = :name and f.RQ >= :d0 and f.RQ < :d1"),
                        {{":name", name}, {":d0", db.dateValue(day)}, {":d1", db.dateValue(day.addDays(1))}}, state,
                        QStringLiteral("f.rid"));
}

QList<SentFile> FilesHoldingRowsOf(Db& db, const QString& bankCode, const QString& departmentCode, int state)
{
    // Bank and department are tested on the bill rows, not on the file. held and heldAmount
    // therefore cover just the matching rows: a file with 10 rows out, 3 of them matching, is
    // returned with held 3.
    return filesHolding(db, QStringLiteral("sf.KHYH = :k and sf.BMDM = :d"), {{":k", bankCode}, {":d", departmentCode}}, state,
                        QStringLiteral("f.rid desc"));
}

QList<SentFile> FilesHoldingRowsOfDepartment(Db& db, const QString& departmentCode, int state)
{
    return filesHolding(db, QStringLiteral("sf.BMDM = :d"), {{":d", departmentCode}}, state, QStringLiteral("f.rid"));
}

QList<SentFile> FilesNotYetPlaced(Db& db, const QStringList& kinds)
{
    Binds b;
    const QString holders = kindHolders(kinds, b);
    QSqlQuery q = db.query(QStringLiteral("select %1 from fswj f where f.FZBZ = 0 and f.LX in (%2) order by f.rid")
                               .arg(QLatin1String(kFileColumns), holders),
                           b);
    QList<SentFile> out;
    while (q.next())
        out << readFile(q);
    return out;
}

QList<SentFile> FilesOfKindsHoldingRows(Db& db, const QStringList& kinds, int state)
{
    Binds b;
    const QString holders = kindHolders(kinds, b);
    return filesHolding(db, QStringLiteral("f.LX in (%1)").arg(holders), b, state, QStringLiteral("f.rid"));
}

QList<SentFile> FilesOfName(Db& db, const QString& name, const QDate& day, const QStringList& kinds)
{
    Binds b{{":name", name}, {":d0", db.dateValue(day)}, {":d1", db.dateValue(day.addDays(1))}};
    const QString holders = kindHolders(kinds, b);
    // fswjmx is not joined, so files whose rows have all moved on are found too, and held stays 0
    // whatever they hold.
    QSqlQuery q = db.query(QStringLiteral("select %1 from fswj f where f.WJMC = :name and f.RQ >= :d0 and f.RQ < :d1 "
                                          "and f.LX in (%2) order by f.rid")
                               .arg(QLatin1String(kFileColumns), holders),
                           b);
    QList<SentFile> out;
    while (q.next())
        out << readFile(q);
    return out;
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
    // All values go into one arg call, which replaces the markers in a single pass; a "%1" inside
    // a file name or path is therefore left alone.
    return QStringLiteral("%1（工作站 %2，%3，%4 生成%5）")
        .arg(f.name, f.station, QDir::toNativeSeparators(f.path), f.written.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
             f.departmentCode.isEmpty() ? QString() : QStringLiteral("，部门") + f.departmentCode);
}

QString GoneFileQuestion(const SentFile& f)
{
    const bool unit = f.kind == QLatin1String("JE");
    // Each arg call fills the lowest markers still open: first %1 and %2, then %3 with held, then
    // %4 to %6, so the order of the calls matters. The file must come from a query that counts
    // held rows, otherwise the question shows 0.
    return QStringLiteral("文件 %1不在txt中，%2\n文件中的%3户（金额%4）%5。\n选“是”记为%6，以后不再询问；"
                          "选“否”可以按数据库中的记录重新生成这个文件。")
        .arg(DescribeSentFile(f), unit ? QStringLiteral("是否已交给代交单位？") : QStringLiteral("是否已送银行？"))
        .arg(f.held)
        .arg(f.heldAmount.format00(), unit ? QStringLiteral("已结算") : QStringLiteral("还在等待银行返回"),
             unit ? QStringLiteral("已交出") : QStringLiteral("已送银行"));
}

} // namespace ravik
