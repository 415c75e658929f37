#include "collection/unit_payment_disk.h"

#include "charging/cash_payment.h"
#include "collection/bank_text_files.h"
#include "collection/sent_files.h"
#include "core/app_context.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/clock.h"
#include "core/text/gbk.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>
#include <vector>

namespace ravik {

namespace {

const char* const kToSettle = "Skfs=10 and ssje>0 and sfbz=0";

// Bill-row columns the journal row takes as they are (NULL stays NULL).
const char* const kCopied[] = {
    "XLBH", "YHMC", "YHDZ", "SBBH", "YSXZ", "YHXZ", "SFDJ", "FJFL", "WSCLFL", "SZYFL", "AQFL", "BWHF",
    "ZNJ", "ZNYF", "BYSF", "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF", "AQF", "AQQF", "AQZNJ", "SSJE",
    "SYXD", "BYXD", "BYYS", "QFSL", "SBKJ", "HBSL", "SSSL", "WSF", "WSQF", "WSFL", "WSZNJ", "XFSB",
    "XFSL", "XFJE",
};

QString shortForm(const QVariant& v)
{
    if (v.isNull())
        return {};
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero).formatPlain();
}

} // namespace

UnitPaymentTotals CountUnitPayments(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select sum(sssl) as sssl, sum(ssje) as ssje, count(*) as sl from sf where Skfs=10 and ssje>0"));
    UnitPaymentTotals t;
    if (q.next()) {
        t.hasVolume = !q.value(0).isNull();
        t.volume = q.value(0).toDouble();
        t.amount = q.value(1).toDouble();
        t.count = q.value(2).toInt();
    }
    return t;
}

QString UnitPaymentPreviewText(const UnitPaymentTotals& t)
{
    return QStringLiteral("用水量：") + format0(t.volume) + QStringLiteral(",总金额")
           + Money::fromDouble(t.amount, Rounding::HalfAwayFromZero).formatPlain();
}

QString UnitPaymentFileName(const QDate& day)
{
    return QStringLiteral("JE") + dateNameShortDay(day) + QStringLiteral(".TXT");
}

QString UnitPaymentDiskName(const QDate& day)
{
    return QStringLiteral("YZFP") + dateNameShortDay(day) + QStringLiteral(".TXT");
}

namespace {

// The records of a day file already there (every line but the closing byte); 0 when there is none.
int recordsOfDayFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int records = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && line != "\x10")
            ++records;
    }
    return records;
}

} // namespace

namespace {

QString unitLine(const QVariant& yhmc, const QVariant& yhdz, const QVariant& sssl, const QVariant& ssje)
{
    return yhmc.toString() + QLatin1Char(',') + yhdz.toString() + QLatin1Char(',') + shortForm(sssl) + QLatin1Char(',')
           + shortForm(ssje);
}

} // namespace

namespace {

// The bytes of a day file from the rows it still lists as settled, as the run wrote them.
QByteArray dayFileFromMarks(Db& db, const SentFile& f, int& count)
{
    QSqlQuery q = db.query(QStringLiteral("select YHMC, YHDZ, SSSL, SSJE from sf where ") + RowsHeldCondition()
                               + QStringLiteral(" order by rid"),
                           {{":wjid", f.id}, {":state", 2}});
    QByteArray bytes;
    count = 0;
    while (q.next()) {
        bytes += toGbk(unitLine(q.value(0), q.value(1), q.value(2), q.value(3))) + "\r\n";
        ++count;
    }
    return bytes + "\x10\r\n";
}

// Puts the day file in place again, byte for byte as recorded: from the run's temporary file when
// it holds the recorded bytes, else from the settled rows when they still give those bytes. The
// rows of a day file change once the month-end has carried them (and they are paid anew): such a
// file is never written from them. Answers the records written; 0 when it could not be.
int putDayFileBack(Db& db, const SentFile& f)
{
    int count = 0;
    const QByteArray bytes = dayFileFromMarks(db, f, count);
    if (count == 0)
        return 0; // nothing settled is left in it
    const QString temporary = OutputTextFile::temporaryPath(f.path);
    if (!f.digest.isEmpty() && OutputTextFile::digestOfFile(temporary) == f.digest
        && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(f.path).constData()) == 0) {
        MarkSentFilePlaced(db, f.id, f.digest);
        return f.rows;
    }
    if (!f.digest.isEmpty() && QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != f.digest)
        return 0;
    OutputTextFile out(f.path);
    for (QByteArray line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        line.chop(1); // the CR
        out.writeLine(line);
    }
    out.commit();
    MarkSentFilePlaced(db, f.id, out.digest());
    return count;
}

} // namespace

QString RestoreMissingUnitPaymentFiles(Db& db)
{
    QString text;
    // A file put in place once is never written again unasked.
    for (const SentFile& f : FilesNotYetPlaced(db, {QStringLiteral("JE")})) {
        const OutputFileLock lock(f.path);
        const FileOnDisk where = LookForSentFile(f);
        if (where == FileOnDisk::InPlace || (where == FileOnDisk::Gone && f.station == ThisStation())) {
            // Renamed before the program ended, or gone with its temporary file: the clerk says.
            MarkSentFilePlaced(db, f.id, f.digest);
            continue;
        }
        if (where != FileOnDisk::NeverPlaced)
            continue;
        if (const int count = putDayFileBack(db, f); count > 0)
            text += QStringLiteral("\n文件 %1（%2户）").arg(QDir::toNativeSeparators(f.path)).arg(count);
    }
    if (text.isEmpty())
        return text;
    return QStringLiteral("上次单位制盘在结算后中断，文件没有放好。已按数据库中的结算记录重新生成：") + text
           + QStringLiteral("\n请把文件复制到磁盘交给代交单位。");
}

QList<SentFile> GoneUnitPaymentFiles(Db& db)
{
    QList<SentFile> gone;
    for (const SentFile& f : FilesOfKindsHoldingRows(db, {QStringLiteral("JE")}, 2))
        if (f.placed && f.station == ThisStation() && f.delivered.isNull() && LookForSentFile(f) == FileOnDisk::Gone)
            gone << f;
    return gone;
}

QString ReissueUnitPaymentFile(Db& db, qint64 fileId)
{
    SentFile f;
    for (const SentFile& candidate : FilesOfKindsHoldingRows(db, {QStringLiteral("JE")}, 2))
        if (candidate.id == fileId)
            f = candidate;
    if (f.id == 0)
        throw UserError(QStringLiteral("这个文件中已没有结算的户，不用重新生成。"));
    const OutputFileLock lock(f.path);
    const int count = putDayFileBack(db, f);
    if (count == 0)
        throw UserError(QStringLiteral("文件 %1 中的户已有变动（月末结转或再次收费），不能按数据库中的记录重新生成，请按现金日记账核对！")
                            .arg(DescribeSentFile(f)));
    return QStringLiteral("已按数据库中的结算记录重新生成文件 %1（%2户）。\n请把文件复制到磁盘交给代交单位。")
        .arg(QDir::toNativeSeparators(f.path))
        .arg(count);
}

UnitPaymentResult SettleUnitPayments(Db& db, const UnitPaymentRun& run)
{
    QStringList copied;
    for (const char* c : kCopied)
        copied << QString::fromLatin1(c);

    // A day file lost after an earlier run's commit is written again first.
    const QString restored = RestoreMissingUnitPaymentFiles(db);

    const QString path = OutputTextFile::txtPath(UnitPaymentFileName(run.now.date()));
    const OutputFileLock runLock(path);
    Transaction tx(db);
    // Runs of the day file wait for each other under a lock of their own; the rows a run settles
    // are locked as it reads them, so a payment of another department never waits for it. The
    // row-writer lock waits for a month-end holding the table whole before any row is taken.
    db.lockRowWrites(QStringLiteral("sf"));
    if (const QString lock = db.dialect().namedLockStatement(); !lock.isEmpty())
        db.scalar(lock, {{QStringLiteral(":name"), QStringLiteral("unit payment file ") + QFileInfo(path).fileName()}});

    QStringList holders;
    for (const QString& c : copied)
        holders << QLatin1Char(':') + c;
    const QString journal = monthTable(QStringLiteral("xjk"), run.now.date().month());
    const QString insert = QStringLiteral("insert into %1 (%2, FPBH, SKY, ZFFS, ZRYH, SFSJ, SFRQ, BMDM) values (%3, :FPBH, :SKY, 1, :ZRYH, :SFSJ, :SFRQ, :BMDM)")
                               .arg(journal, copied.join(','), holders.join(','));
    const QVariant sfrq = db.dateValue(run.businessDate);
    const QString time = run.now.time().toString(QStringLiteral("H:mm:ss"));

    QSqlQuery rows = db.query(QStringLiteral("select rid, %1 from sf where %2 order by rid").arg(copied.join(','), QString::fromLatin1(kToSettle))
                              + db.dialect().rowLockSuffix());
    std::vector<qint64> rids;
    QList<QVariantList> values;
    while (rows.next()) {
        rids.push_back(rows.value(0).toLongLong());
        QVariantList v;
        for (int i = 0; i < copied.size(); ++i)
            v << rows.value(i + 1);
        values << v;
    }
    rows.finish();

    // The day file already lists the rows settled earlier today, and its copy may be with the unit:
    // it is never replaced by a file without them. With nothing new it simply stays; new rows wait
    // for the next day's file. The database says what the file holds; a file of an older build is read.
    // Whatever station or folder made the day's file: there is one file of the name a day.
    int earlier = 0;
    const QList<SentFile> ofTheDay = FilesOfNameHoldingRows(db, QFileInfo(path).fileName(), run.now.date(), 2);
    for (const SentFile& f : ofTheDay)
        earlier += f.held;
    QString where = QFileInfo(path).fileName() + QLatin1Char(' ');
    if (earlier == 0)
        earlier = recordsOfDayFile(path);
    else
        where = DescribeSentFile(ofTheDay.last());
    if (earlier > 0) {
        if (rids.empty())
            return {ofTheDay.isEmpty() ? path : ofTheDay.last().path, 0, true, restored, ofTheDay.isEmpty() ? 0 : ofTheDay.last().id};
        throw UserError(QStringLiteral("今天的单位代交文件 %1已经生成，其中有%2户。不能再生成今天的文件，新增的%3户请明天再制盘！")
                            .arg(where)
                            .arg(earlier)
                            .arg(rids.size()));
    }
    // A file without records is never written.
    if (rids.empty())
        return {QString(), 0, false, restored, 0};

    // The file is opened before anything is settled, so a missing template settles nothing.
    OutputTextFile out(path);

    const int yhmc = int(copied.indexOf(QStringLiteral("YHMC")));
    const int yhdz = int(copied.indexOf(QStringLiteral("YHDZ")));
    const int sbbh = int(copied.indexOf(QStringLiteral("SBBH")));
    const int sssl = int(copied.indexOf(QStringLiteral("SSSL")));
    const int ssje = int(copied.indexOf(QStringLiteral("SSJE")));
    // The file is recorded with its rows in the transaction that settles them.
    SentFile record;
    record.name = out.fileName();
    record.kind = QStringLiteral("JE");
    record.departmentCode = run.departmentCode;
    record.station = ThisStation();
    record.path = out.path();
    record.day = run.now.date();
    record.written = run.now;
    record.rows = int(rids.size());
    for (const QVariantList& v : values)
        record.amount += Money::fromDouble(v[ssje].toDouble(), Rounding::HalfAwayFromZero);
    RecordSentFile(db, record);

    std::vector<qint64> journalRids;
    for (size_t r = 0; r < rids.size(); ++r) {
        const QVariantList& v = values[int(r)];
        Binds b;
        for (int i = 0; i < copied.size(); ++i)
            b.insert(holders[i], v[i]);
        b.insert(QStringLiteral(":FPBH"), QStringLiteral("88888888"));
        b.insert(QStringLiteral(":SKY"), run.operatorName);
        b.insert(QStringLiteral(":ZRYH"), QStringLiteral("100"));
        b.insert(QStringLiteral(":SFSJ"), time);
        b.insert(QStringLiteral(":SFRQ"), sfrq);
        b.insert(QStringLiteral(":BMDM"), run.departmentCode);
        db.exec(insert, b);
        // The row just added: the newest journal row of this meter from this job (the job runs one at a time).
        journalRids.push_back(db.scalar(QStringLiteral("select max(rid) from %1 where SBBH=:s and FPBH='88888888'").arg(journal),
                                        {{":s", v[sbbh]}})
                                  .toLongLong());
        LinkSentRows(db, record.id, QStringLiteral("rid=:r"), {{":r", rids[r]}});
        // Paid as at the counter: the cancellation finds this payment, and a later one, by it.
        KeepRowForCancellation(db, run.now.date().month(), journalRids.back(), rids[r]);
        db.exec(QStringLiteral("update sf set SFBZ=2 where rid=:r"), {{":r", rids[r]}});
        out.writeLine(unitLine(v[yhmc], v[yhdz], v[sssl], v[ssje]));
    }
    out.writeLine(QByteArray("\x10"));
    out.flush();
    db.exec(QStringLiteral("update fswj set WJZY=:z where rid=:r"), {{":z", out.digest()}, {":r", record.id}});
    if (run.settled)
        run.settled();
    tx.commit();
    if (run.committed)
        run.committed();

    // Settled first, then the file goes in place; a file that cannot takes the settlement back.
    try {
        out.commit();
    } catch (const UserError& e) {
        try {
            Transaction back(db);
            for (qint64 rid : journalRids) {
                db.exec(QStringLiteral("delete from %1 where rid=:r").arg(journal), {{":r", rid}});
                db.exec(QStringLiteral("delete from zxhy where XJRID=:r and XJYF=:m"), {{":r", rid}, {":m", run.now.date().month()}});
            }
            for (qint64 rid : rids)
                db.exec(QStringLiteral("update sf set SFBZ=0 where rid=:r and SFBZ=2"), {{":r", rid}});
            ForgetSentFile(db, record.id);
            back.commit();
        } catch (const UserError& undo) {
            throw UserError(e.message() + QStringLiteral("\n已结算的%1户没能恢复（%2），请检查现金日记账！").arg(rids.size()).arg(undo.message()));
        }
        throw UserError(e.message() + QStringLiteral("\n本次%1户已恢复为未结算，可以重新制盘。").arg(rids.size()));
    }
    // In place: never written again unasked. A mark that fails here is made by the next look.
    try {
        MarkSentFilePlaced(db, record.id, out.digest());
        AnalyzeSentFiles(db);
    } catch (const UserError&) {
    }
    return {out.path(), int(rids.size()), false, restored, record.id};
}

void MakeUnitPaymentDisk(QWidget* parent)
{
    const AppContext& app = appContext();
    const QDateTime now = Clock::instance().now();
    try {
        Db db(app.Connection);
        // A day file put in place earlier and gone since is the clerk's to say about.
        for (const SentFile& f : GoneUnitPaymentFiles(db)) {
            if (ask(GoneFileQuestion(f), parent)) {
                MarkSentFileDelivered(db, f.id, now);
                continue;
            }
            if (!confirm(QStringLiteral("选择确认重新生成文件 %1 或取消退出！").arg(f.name), parent))
                continue;
            try {
                info(ReissueUnitPaymentFile(db, f.id), parent);
            } catch (const UserError& e) {
                warn(e.message(), parent);
            }
        }
        const UnitPaymentTotals totals = CountUnitPayments(db);
        if (totals.hasVolume)
            info(UnitPaymentPreviewText(totals), parent);
        if (!confirm(QStringLiteral("选择确认生成磁盘或取消退出！"), parent))
            return;
        QDate business = QDate::fromString(app.BusinessDate, QStringLiteral("yyyy-MM-dd"));
        if (!business.isValid())
            business = now.date();
        const UnitPaymentResult result = SettleUnitPayments(db, {app.DepartmentCode, app.OperatorName, business, now});
        if (!result.restored.isEmpty())
            info(result.restored, parent);
        if (result.path.isEmpty()) {
            info(QStringLiteral("没有需要结算的单位代交数据，没有生成文件。"), parent);
            return;
        }
        if (result.kept)
            info(QStringLiteral("没有新的单位代交数据，今天的文件 %1 保持不变。").arg(QDir::toNativeSeparators(result.path)), parent);
        if (confirm(QStringLiteral("请放入软盘，选择确认生成磁盘或取消退出！"), parent)) {
            const RemovableCopy copy = copyToRemovableDisk(result.path, UnitPaymentDiskName(now.date()));
            reportRemovableCopy(copy, parent);
            // The program's own copy for the unit: the day file counts as delivered.
            if (copy.outcome == RemovableCopy::Outcome::Copied && result.fileId != 0)
                MarkSentFileDelivered(db, result.fileId, now, copy.target);
        }
        // The question stays as the clerks know it; which invoices it would print is not settled.
        confirm(QStringLiteral("选择确认打印发票或取消退出！"), parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
    }
}

} // namespace ravik
