#include "collection/debit_files.h"

#include "collection/bank_text_files.h"
#include "collection/sent_files.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/text/gbk.h"
#include "core/ui/busy_work.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ravik {

namespace {

const char* const kWaitingCondition =
    "SSJE>0 and SKFS=1 and SFBZ=0 and KHYH=:k and BMDM=:d";

QString waitingCondition(const DebitSelection& s)
{
    QString c = QString::fromLatin1(kWaitingCondition);
    if (s.readingDone)
        c += QStringLiteral(" and CBBZ in (3,4,5)");
    return c;
}

Binds waitingBinds(const DebitSelection& s)
{
    return {{":k", s.bankCode}, {":d", s.departmentCode}};
}

Money amountOf(const QVariant& v)
{
    return Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
}

// The "0.00" text, the fen digits and the short form of an amount.
QByteArray amount00(Money m) { return m.format00().toLatin1(); }
QByteArray amountFen(Money m) { return m.format00().remove(QLatin1Char('.')).toLatin1(); }
QByteArray amountShort(Money m)
{
    const auto back = Money::parse(m.format00(), Rounding::HalfAwayFromZero);
    return (back ? *back : m).formatPlain().toLatin1();
}

// Reads a box as a whole number; nullopt for anything else.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

QList<DebitFormat> DebitFormatsOf(const QString& name)
{
    struct Group {
        QStringList words;
        DebitFormat format;
    };
    static const Group groups[] = {
        {{"建行", "建设"}, DebitFormat::Ccb},   {{"中行", "中国银行"}, DebitFormat::Boc},
        {{"工行", "工商"}, DebitFormat::Icbc},  {{"农村", "信用"}, DebitFormat::Coop},
        {{"农业", "农行"}, DebitFormat::Abc},   {{"邮政"}, DebitFormat::Postal},
    };
    QList<DebitFormat> out;
    for (const Group& g : groups)
        for (const QString& w : g.words)
            if (name.contains(w)) {
                out << g.format;
                break;
            }
    return out;
}

QList<DebitBank> DebitBanks(Db& db)
{
    QList<DebitBank> banks;
    QSqlQuery q = db.query(QStringLiteral("select CODE, BANKNAME, ZRYH from BANKCODE where SM=:s order by rid"),
                           {{":s", QStringLiteral("银行划款")}});
    while (q.next())
        banks.append({q.value(0).toString().trimmed(), q.value(1).toString(), q.value(2).toString().trimmed()});
    return banks;
}

std::optional<DebitBank> FindDebitBank(Db& db, const QString& name)
{
    for (const DebitBank& b : DebitBanks(db))
        if (b.name == name)
            return b;
    return std::nullopt;
}

WaitingTotals CountWaitingRows(Db& db, const DebitSelection& s)
{
    QSqlQuery q = db.query(QStringLiteral("select count(*), sum(SSJE) from sf where ") + waitingCondition(s), waitingBinds(s));
    WaitingTotals t;
    if (q.next()) {
        t.count = q.value(0).toInt();
        t.hasSum = !q.value(1).isNull();
        if (t.hasSum)
            t.sum = amountOf(q.value(1));
    }
    return t;
}

namespace {

const char* const kWaitingColumns = "select rid, XLBH, SBBH, KHQC, SSJE, YHZH, KHYH, CPH from sf where ";
const char* const kWaitingOrder = " order by YHZH nulls first, rid";

DebitRow readDebitRow(const QSqlQuery& q)
{
    DebitRow r;
    r.rid = q.value(0).toLongLong();
    r.xlbh = q.value(1);
    r.sbbh = q.value(2).toString();
    r.khqc = q.value(3).toString();
    r.ssje = amountOf(q.value(4));
    r.yhzh = q.value(5).toString();
    r.khyh = q.value(6);
    r.cph = q.value(7);
    return r;
}

} // namespace

QList<DebitRow> WaitingRows(Db& db, const DebitSelection& s)
{
    QSqlQuery q = db.query(QString::fromLatin1(kWaitingColumns) + waitingCondition(s) + QString::fromLatin1(kWaitingOrder),
                           waitingBinds(s));
    QList<DebitRow> rows;
    while (q.next())
        rows.append(readDebitRow(q));
    return rows;
}

IcbcSettings LoadIcbcSettings(Db& db)
{
    IcbcSettings s;
    const auto read = [&db](const char* name, QString& target) {
        const QVariant v = db.scalar(QStringLiteral("select BZ from base where SM=:s order by rid limit 1"),
                                     {{":s", QString::fromUtf8(name)}});
        if (!v.isNull() && !v.toString().trimmed().isEmpty())
            target = v.toString().trimmed();
    };
    read("工行收款账号", s.payeeAccount);
    read("工行文件尾", s.trailerLead);
    return s;
}

QByteArray DebitRoute(const QVariant& xlbh)
{
    if (xlbh.isNull())
        return {};
    const QByteArray text = QByteArray::number(xlbh.toLongLong());
    return text.size() == 1 ? "0" + text : text;
}

QByteArray PostalDebitRecord(const DebitRow& r)
{
    QByteArray line;
    line.reserve(64);
    line += DebitRoute(r.xlbh);
    line += toGbk(r.sbbh);
    line += ' ';
    line += toGbk(r.yhzh);
    line += toGbk(r.khqc);
    const QByteArray amount = amount00(r.ssje);
    if (line.size() + amount.size() < 48)
        line.append(48 - line.size() - amount.size(), ' ');
    return line += amount;
}

QByteArray AbcDebitRecord(const DebitRow& r)
{
    return QByteArray(17, ' ') + padRight(DebitRoute(r.xlbh), 2) + padRight(toGbk(r.sbbh), 6) + QByteArray(12, ' ')
           + padRight(toGbk(r.khqc), 60) + "44" + padRight(toGbk(r.yhzh), 30) + "001" + padLeft(amountShort(r.ssje), 19)
           + QByteArray(30, ' ') + QByteArray(67, ' ');
}

QByteArray IcbcDebitRecord(const DebitRow& r, const IcbcSettings& s)
{
    return "2" + toGbk(s.payeeAccount) + "05" + padRight(toGbk(r.yhzh), 19) + "0" + "0000000"
           + padLeft(amountFen(r.ssje), 17, '0') + "000000000000000011" + QByteArray(40, ' ')
           + padRight(toGbk(r.khqc), 30) + padRight(toGbk(r.sbbh), 12);
}

QByteArray IcbcDebitTrailer(const IcbcSettings& s, Money sum, int count)
{
    return toGbk(s.trailerLead) + padLeft(amountFen(sum), 17, '0') + padLeft(QByteArray::number(count), 17, '0') + "2"
           + QByteArray(70, ' ') + "888888" + QByteArray(6, ' ');
}

QByteArray CoopDebitRecord(const DebitRow& r)
{
    return "1" + toGbk(r.sbbh) + "|" + toGbk(r.yhzh) + "|" + toGbk(r.khqc) + "|" + amount00(r.ssje) + "|" + " |";
}

QByteArray CcbDebitRecord(const DebitRow& r, const QDate& today)
{
    return toGbk(r.yhzh) + "|" + toGbk(r.khqc) + "|" + amount00(r.ssje) + toGbk(QStringLiteral("|水费|")) + toGbk(r.sbbh)
           + "|" + today.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

QString DebitFileName(DebitFormat format, const QString& bankName, const QDate& day, int part)
{
    const QString d = dateNameShortDay(day);
    switch (format) {
    case DebitFormat::Ccb: return QStringLiteral("WK%1-%2.TXT").arg(d).arg(part);
    case DebitFormat::Boc: return QStringLiteral("ZH") + d + QStringLiteral(".TXT");
    case DebitFormat::Icbc: return QStringLiteral("GH") + d + QStringLiteral(".TXT");
    case DebitFormat::Coop: return QStringLiteral("S") + d + QStringLiteral(".TXT");
    case DebitFormat::Abc: return bankName + d + QStringLiteral(".TXT");
    case DebitFormat::Postal: return QStringLiteral("YZ") + dateNameLongDay(day) + QStringLiteral(".TXT");
    }
    return {};
}

bool DebitCopyGoesToChosenDrive(DebitFormat format)
{
    return format == DebitFormat::Coop || format == DebitFormat::Abc;
}

namespace {

QString bankNameOf(Db& db, const QString& code)
{
    const QVariant v = db.scalar(QStringLiteral("select BANKNAME from BANKCODE where CODE=:k order by rid limit 1"), {{":k", code}});
    const QString name = v.toString().trimmed();
    return name.isEmpty() ? QStringLiteral("银行") + code : name;
}

QString kindOf(DebitFormat format)
{
    switch (format) {
    case DebitFormat::Ccb: return QStringLiteral("WK");
    case DebitFormat::Boc: return QStringLiteral("ZH");
    case DebitFormat::Icbc: return QStringLiteral("GH");
    case DebitFormat::Coop: return QStringLiteral("S");
    case DebitFormat::Abc: return QStringLiteral("NH");
    case DebitFormat::Postal: return QStringLiteral("YZ");
    }
    return {};
}

std::optional<DebitFormat> formatOfKind(const QString& kind)
{
    for (DebitFormat f : {DebitFormat::Ccb, DebitFormat::Boc, DebitFormat::Icbc, DebitFormat::Coop, DebitFormat::Abc, DebitFormat::Postal})
        if (kindOf(f) == kind)
            return f;
    return std::nullopt;
}

QByteArray recordOf(DebitFormat format, const DebitRow& r, const IcbcSettings& icbc, const QDate& day)
{
    switch (format) {
    case DebitFormat::Postal:
    case DebitFormat::Boc: return PostalDebitRecord(r);
    case DebitFormat::Abc: return AbcDebitRecord(r);
    case DebitFormat::Icbc: return IcbcDebitRecord(r, icbc);
    case DebitFormat::Coop: return CoopDebitRecord(r);
    case DebitFormat::Ccb: return CcbDebitRecord(r, day);
    }
    return {};
}

// The closing line of a format after its records, if it has one.
std::optional<QByteArray> closingLine(DebitFormat format, const IcbcSettings& icbc, Money sum, int count)
{
    if (format == DebitFormat::Abc)
        return QByteArray("\x10");
    if (format == DebitFormat::Icbc)
        return IcbcDebitTrailer(icbc, sum, count);
    return std::nullopt;
}

} // namespace

void RefuseWhileFileHoldsSentRows(Db& db, const QString& path, const QDate& day, const QStringList& bankCodes,
                                  const QString& departmentCode)
{
    // The files of this name and day that still hold rows out at the bank, whatever station,
    // folder, bank code or department sent them: the bank takes one file of a name a day.
    const QString name = QFileInfo(path).fileName();
    const QList<SentFile> held = FilesOfNameHoldingRows(db, name, day, 6);
    if (!held.isEmpty()) {
        QStringList whose, files;
        int sent = 0;
        for (const SentFile& f : held) {
            QString who = bankNameOf(db, f.bankCode);
            if (f.departmentCode != departmentCode)
                who = QStringLiteral("部门%1的").arg(f.departmentCode) + who;
            if (!whose.contains(who))
                whose << who;
            files << DescribeSentFile(f);
            sent += f.held;
        }
        throw UserError(QStringLiteral("今天的文件 %1已经生成，%2还有%3户等待银行返回。请先回盘（返回扣款文件），"
                                       "或用“数据全部返回”取回后，再生成新的文件！")
                            .arg(files.join(QStringLiteral("、")), whose.join(QStringLiteral("、")))
                            .arg(sent));
    }
    // A file written before the database kept its files: its rows are the sent rows without a record.
    if (!QFileInfo::exists(path) || bankCodes.isEmpty())
        return;
    QStringList holders;
    Binds b;
    for (int i = 0; i < bankCodes.size(); ++i) {
        holders << QStringLiteral(":k%1").arg(i);
        b.insert(holders.last(), bankCodes[i]);
    }
    QString where = QStringLiteral("SFBZ=6 and KHYH in (%1) and not exists (select 1 from fswjmx m where m.SFRID=sf.rid)")
                        .arg(holders.join(','));
    if (!departmentCode.isEmpty()) {
        where += QStringLiteral(" and BMDM=:d");
        b.insert(QStringLiteral(":d"), departmentCode);
    }
    const int sent = db.scalar(QStringLiteral("select count(*) from sf where ") + where, b).toInt();
    if (sent == 0)
        return;
    QStringList names;
    QSqlQuery q = db.query(QStringLiteral("select BANKNAME from BANKCODE where CODE in (%1) order by rid").arg(holders.join(',')), b);
    while (q.next())
        if (const QString n = q.value(0).toString().trimmed(); !n.isEmpty() && !names.contains(n))
            names << n;
    throw UserError(QStringLiteral("今天的文件 %1 已经生成，%2还有%3户等待银行返回。请先回盘（返回扣款文件），"
                                   "或用“数据全部返回”取回后，再生成新的文件！")
                        .arg(QFileInfo(path).fileName(), names.join(QStringLiteral("、")))
                        .arg(sent));
}

QString NothingWaitsText(Db& db, const DebitSelection& selection)
{
    const QString bank = bankNameOf(db, selection.bankCode);
    QString text = QStringLiteral("%1没有等待发送的户，没有生成文件。").arg(bank);
    const QList<SentFile> out = FilesHoldingRowsOf(db, selection.bankCode, selection.departmentCode, 6);
    int inFiles = 0;
    for (const SentFile& f : out) {
        text += QStringLiteral("\n%1户已在文件 %2中等待银行返回。").arg(f.held).arg(DescribeSentFile(f));
        inFiles += f.held;
    }
    const int sent = db.scalar(QStringLiteral("select count(*) from sf where SFBZ=6 and KHYH=:k and BMDM=:d"),
                               {{":k", selection.bankCode}, {":d", selection.departmentCode}})
                         .toInt();
    if (sent > inFiles)
        text += QStringLiteral("\n%1户已送银行划款，等待银行返回。").arg(sent - inFiles);
    return text;
}

namespace {

// A row written to a file, as it was before the run.
struct SentRow {
    qint64 rid = 0;
    QVariant cph;
};

// Reports the gauge's percent for `done` steps of `total` whenever it changes.
class Gauge {
public:
    Gauge(const std::function<void(int)>& progress, qint64 total) : progress_(progress), total_(std::max<qint64>(1, total)) {}
    void step(qint64 done)
    {
        if (!progress_)
            return;
        // 100 is the commit's: given once the run is saved.
        const int percent = int(std::min<qint64>(99, done * 100 / total_));
        if (percent != last_)
            progress_(last_ = percent);
    }
    void done()
    {
        if (progress_ && last_ != 100)
            progress_(last_ = 100);
    }
    qint64 total() const { return total_; }

private:
    const std::function<void(int)>& progress_;
    qint64 total_;
    int last_ = -1;
};

// Links the rows of one file (their keys in `rids`) to its record and marks them as sent, moving
// the gauge on from `before` marked rows. When the file holds every waiting row, `condition` (the
// waiting rows) takes them a stretch of keys at a time, each as one plain statement; otherwise
// they are named by key. Either way links and marks must be exactly the rows written.
void linkAndMark(Db& db, qint64 fileId, const QString& assignments, const QString& condition, const Binds& binds,
                 std::vector<qint64> rids, Gauge& gauge, qint64 before)
{
    constexpr size_t kByKey = 500;     // keys named in one statement
    constexpr size_t kStretch = 5000;  // rows of one stretch of keys
    const qint64 half = gauge.total() / 2;
    const auto moved = [&](size_t done) { gauge.step(half + before + qint64(done)); };
    qint64 marked = 0, linked = 0;
    std::sort(rids.begin(), rids.end());
    if (!condition.isEmpty()) {
        for (size_t from = 0; from < rids.size(); from += kStretch) {
            const size_t to = std::min(rids.size(), from + kStretch) - 1;
            Binds b = binds;
            b.insert(QStringLiteral(":lo"), rids[from]);
            b.insert(QStringLiteral(":hi"), rids[to]);
            const QString stretch = condition + QStringLiteral(" and rid>=:lo and rid<=:hi");
            linked += LinkSentRows(db, fileId, stretch, b);
            marked += db.exec(QStringLiteral("update sf set %1 where %2").arg(assignments, stretch), b);
            moved(to + 1);
        }
    } else {
        for (size_t from = 0; from < rids.size(); from += kByKey) {
            const size_t n = std::min(kByKey, rids.size() - from);
            QString list;
            list.reserve(int(n * 8));
            for (size_t i = 0; i < n; ++i) {
                if (i)
                    list += QLatin1Char(',');
                list += QString::number(rids[from + i]); // our own keys, never outside input
            }
            const QString keys = QStringLiteral("rid in (%1)").arg(list);
            linked += LinkSentRows(db, fileId, keys, {});
            marked += db.exec(QStringLiteral("update sf set %1 where %2").arg(assignments, keys));
            moved(from + n);
        }
    }
    if (marked != qint64(rids.size()) || linked != marked)
        throw UserError(QStringLiteral("标记送银行划款的户数（%1）与文件中的户数（%2）不符，文件没有生成！").arg(marked).arg(rids.size()));
}

// Takes back the marks of rows whose file could not be put in place: each row that is still
// marked sent gets its charge state 0 and its CPH as before the run; the files are forgotten.
void takeBackMarks(Db& db, const std::vector<SentRow>& rows, const QList<qint64>& fileIds)
{
    Transaction tx(db);
    for (const SentRow& r : rows)
        db.exec(QStringLiteral("update sf set SFBZ=0, CPH=:c where rid=:r and SFBZ=6"),
                {{":c", r.cph.isNull() ? QVariant(QMetaType(QMetaType::Int)) : r.cph}, {":r", r.rid}});
    for (qint64 id : fileIds)
        ForgetSentFile(db, id);
    tx.commit();
}

// Writes a recorded file again at its path from the rows it still holds out at the bank, and
// records the bytes put in place.
RestoredFile writeFromMarks(Db& db, const SentFile& f, DebitFormat format, const IcbcSettings& icbc)
{
    QSqlQuery q = db.query(QString::fromLatin1(kWaitingColumns) + RowsHeldCondition() + QString::fromLatin1(kWaitingOrder),
                           {{":wjid", f.id}, {":state", 6}});
    OutputTextFile out(f.path);
    RestoredFile r{f.path, 0, Money(), f.rows};
    while (q.next()) {
        const DebitRow row = readDebitRow(q);
        out.writeLine(recordOf(format, row, icbc, f.day));
        r.count += 1;
        r.sum += row.ssje;
    }
    q.finish();
    if (r.count == 0)
        return r; // returned meanwhile: nothing is out in it any more
    if (const auto closing = closingLine(format, icbc, r.sum, r.count))
        out.writeLine(*closing);
    out.commit();
    MarkSentFilePlaced(db, f.id, out.digest());
    return r;
}

QStringList debitKinds()
{
    QStringList kinds;
    for (DebitFormat f : {DebitFormat::Ccb, DebitFormat::Boc, DebitFormat::Icbc, DebitFormat::Coop, DebitFormat::Abc, DebitFormat::Postal})
        kinds << kindOf(f);
    return kinds;
}

} // namespace

QList<RestoredFile> RestoreMissingDebitFiles(Db& db)
{
    QList<RestoredFile> restored;
    // A file put in place once is never written again unasked; those not yet said to be are
    // almost always none, and they are found without reading a row.
    std::optional<IcbcSettings> icbc;
    for (const SentFile& f : FilesNotYetPlaced(db, debitKinds())) {
        const std::optional<DebitFormat> format = formatOfKind(f.kind);
        if (!format)
            continue;
        // A run writing this file now, or another window finishing it, goes first.
        const OutputFileLock lock(f.path);
        switch (LookForSentFile(f)) {
        case FileOnDisk::InPlace:
            // Renamed, and the program ended before it said so.
            MarkSentFilePlaced(db, f.id, f.digest);
            continue;
        case FileOnDisk::Gone:
            // Its temporary file is gone too: whether it reached the bank is the clerk's to say.
            // The station that wrote it asks; another station may see another folder.
            if (f.station == ThisStation())
                MarkSentFilePlaced(db, f.id, f.digest);
            continue;
        case FileOnDisk::NeverPlaced:
            break;
        }
        if (!icbc)
            icbc = LoadIcbcSettings(db);
        // Written from the rows it still holds out at the bank; none left, no file.
        const RestoredFile r = writeFromMarks(db, f, *format, *icbc);
        if (r.count > 0)
            restored << r;
    }
    return restored;
}

QList<SentFile> GoneDebitFiles(Db& db)
{
    QList<SentFile> gone;
    for (const SentFile& f : FilesOfKindsHoldingRows(db, debitKinds(), 6))
        if (f.placed && f.station == ThisStation() && f.delivered.isNull() && LookForSentFile(f) == FileOnDisk::Gone)
            gone << f;
    return gone;
}

RestoredFile ReissueDebitFile(Db& db, qint64 fileId)
{
    SentFile f;
    for (const SentFile& candidate : FilesOfKindsHoldingRows(db, debitKinds(), 6))
        if (candidate.id == fileId)
            f = candidate;
    if (f.id == 0)
        throw UserError(QStringLiteral("这个文件中已没有等待银行返回的户，不用重新生成。"));
    const std::optional<DebitFormat> format = formatOfKind(f.kind);
    if (!format)
        throw UserError(QStringLiteral("不认识的文件种类：") + f.kind);
    const OutputFileLock lock(f.path);
    // The path may hold another file of the name now that still holds rows out: it stays.
    for (const SentFile& other : FilesHoldingRowsAt(db, f.path, 6))
        if (other.id != f.id && LookForSentFile(other) == FileOnDisk::InPlace)
            throw UserError(QStringLiteral("文件 %1 的位置上已有文件 %2，其中%3户等待银行返回，不能重新生成！")
                                .arg(f.name, DescribeSentFile(other))
                                .arg(other.held));
    return writeFromMarks(db, f, *format, LoadIcbcSettings(db));
}

QString ReissuedFileText(const RestoredFile& file)
{
    return QStringLiteral("已按数据库中的标记重新生成文件 %1（%2户，金额%3）。\n请把文件复制到磁盘后送银行。")
        .arg(QDir::toNativeSeparators(file.path))
        .arg(file.count)
        .arg(file.sum.format00());
}

QString RestoredFilesText(const QList<RestoredFile>& files)
{
    QString text = QStringLiteral("上次制盘在标记送银行划款后中断，文件没有放好。已按数据库中的标记重新生成：");
    for (const RestoredFile& f : files) {
        text += QStringLiteral("\n文件 %1（%2户，金额%3）").arg(QDir::toNativeSeparators(f.path)).arg(f.count).arg(f.sum.format00());
        if (f.count != f.recorded)
            text += QStringLiteral("，原文件%1户，其余的户已不在送银行划款状态").arg(f.recorded);
    }
    return text + QStringLiteral("\n请把文件复制到磁盘后送银行。");
}

QList<WrittenDebitFile> WriteDebitFile(Db& db, const DebitFileRequest& req)
{
    // The bank name becomes part of the ABC file name: it must stay a plain name.
    if (req.format == DebitFormat::Abc
        && (req.bankName.contains(QLatin1Char('/')) || req.bankName.contains(QLatin1Char('\\')) || req.bankName.contains(QLatin1String(".."))))
        throw UserError(QStringLiteral("银行名称不能用作文件名：") + req.bankName);

    // Limits are read before anything is written.
    qint64 limit = -1;     // ICBC and coop: records at most
    qint64 perFile = 0;    // CCB
    qint64 sendCount = 0;  // CCB
    int parts = 1;
    if (req.format == DebitFormat::Icbc || req.format == DebitFormat::Coop) {
        const auto n = Money::parse(req.sendCount, Rounding::TowardZero);
        if (!n)
            throw UserError(QStringLiteral("输入发送用户数必须是数字！"));
        limit = std::max<qint64>(1, n->raw() / Money::kScale);
    } else if (req.format == DebitFormat::Ccb) {
        const auto per = wholeNumber(req.perFile);
        if (!per || *per < 1)
            throw UserError(QStringLiteral("每个文件的户数必须是不小于1的整数！"));
        const auto send = wholeNumber(req.sendCount);
        if (!send || *send < 0)
            throw UserError(QStringLiteral("输入发送用户数必须是整数！"));
        perFile = *per;
        sendCount = *send;
        const qint64 n = sendCount / perFile + 1;
        if (n > 10)
            throw UserError(QStringLiteral("最多生成10个文件，请加大每个文件的户数！"));
        parts = int(n);
    }

    // A file lost after an earlier run's commit is put back first; the clerk hears of it before
    // anything new is written.
    if (const QList<RestoredFile> restored = RestoreMissingDebitFiles(db); !restored.isEmpty())
        throw UserError(RestoredFilesText(restored) + QStringLiteral("\n本次没有生成新的文件。"));

    QStringList paths;
    for (int i = 1; i <= parts; ++i)
        paths << OutputTextFile::txtPath(DebitFileName(req.format, req.bankName, req.today, i));
    // A second press, or a second window, waits here until the first run's file is in place.
    const OutputFileLock runLock(paths.first());

    Transaction tx(db);
    // Runs of one file wait for each other under a lock of their own; the rows a run writes are
    // locked as it reads them, so a payment of another bank or department never waits for it.
    // The row-writer lock on the table waits for a month-end holding it whole before any row is
    // taken, rather than meeting it halfway in a deadlock.
    db.lockRowWrites(QStringLiteral("sf"));
    if (const QString lock = db.dialect().namedLockStatement(); !lock.isEmpty())
        db.scalar(lock, {{QStringLiteral(":name"), QStringLiteral("debit file ") + QFileInfo(paths.first()).fileName()}});
    const Binds binds = waitingBinds(req.selection);
    const QString condition = waitingCondition(req.selection);
    // Counted first: the gauge then moves with the reading, and a split that cannot hold the
    // rows is refused before a record is written. A row paid meanwhile leaves the count; the
    // marks below are checked against the records written.
    const qint64 waiting = db.scalar(QStringLiteral("select count(*) from sf where ") + condition, binds).toLongLong();
    const qint64 taking = limit >= 0 ? std::min(waiting, limit) : waiting;
    // A file without records is never written: an empty file on the disk would stand for rows
    // that are elsewhere, or for none.
    if (taking == 0)
        throw UserError(NothingWaitsText(db, req.selection));
    // Today's files of the format, the construction bank's whole set of ten names included, hold
    // the rows of whichever bank code of the format and department wrote them.
    QStringList formatBanks{req.selection.bankCode};
    for (const DebitBank& bank : DebitBanks(db))
        if (DebitFormatsOf(bank.name).contains(req.format) && !formatBanks.contains(bank.code))
            formatBanks << bank.code;
    const int namesOfTheDay = req.format == DebitFormat::Ccb ? 10 : 1;
    for (int i = 1; i <= namesOfTheDay; ++i)
        RefuseWhileFileHoldsSentRows(db, OutputTextFile::txtPath(DebitFileName(req.format, req.bankName, req.today, i)), req.today,
                                     formatBanks, req.selection.departmentCode);
    // The cooperative's collection file of the day has the same name and may be at the bank.
    if (req.format == DebitFormat::Coop) {
        const QString name = QFileInfo(paths.first()).fileName();
        if (const QList<SentFile> lists = FilesOfName(db, name, req.today, {QString::fromLatin1(kCoopCollectionFileKind)});
            !lists.isEmpty())
            throw UserError(QStringLiteral("今天的文件 %1已作为信用社托收文件生成，不能再生成同名的划款文件！").arg(DescribeSentFile(lists.last())));
    }
    if (req.format == DebitFormat::Ccb && taking > qint64(parts) * perFile)
        throw UserError(QStringLiteral("等待发送的%1户超过了%2个文件能容纳的户数，请调整输入发送用户数或每个文件的户数！")
                            .arg(taking)
                            .arg(parts));
    // Only the files that get records are made.
    if (req.format == DebitFormat::Ccb)
        paths = paths.mid(0, int((taking + perFile - 1) / perFile));

    QList<WrittenDebitFile> written;
    std::vector<std::unique_ptr<OutputTextFile>> files;
    std::vector<std::vector<SentRow>> rowsOfFile;
    for (const QString& path : paths) {
        files.push_back(std::make_unique<OutputTextFile>(path));
        written.append({path, 0, Money()});
        rowsOfFile.emplace_back();
    }

    // The gauge: the first half while the rows are read and written, the second while they are marked.
    Gauge gauge(req.progress, 2 * taking);
    qint64 read = 0;
    {
        QSqlQuery q = db.query(QString::fromLatin1(kWaitingColumns) + condition + QString::fromLatin1(kWaitingOrder) +
                                   db.dialect().rowLockSuffix(),
                               binds);
        int part = 0;
        while (read < taking && q.next()) {
            const DebitRow r = readDebitRow(q);
            if (req.format == DebitFormat::Ccb && written[part].count >= perFile)
                ++part;
            files[size_t(part)]->writeLine(recordOf(req.format, r, req.icbc, req.today));
            written[part].count += 1;
            written[part].sum += r.ssje;
            rowsOfFile[size_t(part)].push_back({r.rid, r.cph});
            ++read;
            gauge.step(read);
            BusyWork::pulse();
        }
    }
    // Rows paid since the count leave fewer records, perhaps none, and no file without one.
    if (read == 0)
        throw UserError(NothingWaitsText(db, req.selection));
    while (written.size() > 1 && written.last().count == 0) {
        written.removeLast();
        files.pop_back();
        rowsOfFile.pop_back();
    }
    if (const auto closing = closingLine(req.format, req.icbc, written[0].sum, written[0].count))
        files[0]->writeLine(*closing);
    for (auto& f : files)
        f->flush();

    // Each file is recorded with its rows, in the transaction that marks them.
    const bool everyWaitingRow = read == waiting && files.size() == 1;
    const QDateTime now = Clock::instance().now();
    QList<qint64> fileIds;
    qint64 run = 0, before = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SentFile record;
        record.run = run;
        record.name = files[i]->fileName();
        record.kind = kindOf(req.format);
        record.bankCode = req.selection.bankCode;
        record.departmentCode = req.selection.departmentCode;
        record.station = ThisStation();
        record.path = files[i]->path();
        record.day = req.today;
        record.written = now;
        record.rows = written[int(i)].count;
        record.amount = written[int(i)].sum;
        record.digest = files[i]->digest();
        RecordSentFile(db, record);
        run = record.run;
        fileIds << record.id;
        written[int(i)].fileId = record.id;
        std::vector<qint64> rids;
        rids.reserve(rowsOfFile[i].size());
        for (const SentRow& r : rowsOfFile[i])
            rids.push_back(r.rid);
        linkAndMark(db, record.id, req.format == DebitFormat::Ccb ? QStringLiteral("SFBZ=6, CPH=8") : QStringLiteral("SFBZ=6"),
                    everyWaitingRow ? condition : QString(), binds, std::move(rids), gauge, before);
        before += written[int(i)].count;
    }
    gauge.step(gauge.total());
    // The commit gives the window no moment: the clerk is told before it starts.
    if (req.saving)
        req.saving();
    tx.commit();
    gauge.done();
    if (req.committed)
        req.committed();

    // The marks are in; now the files go in place. A file that cannot takes its rows' marks back.
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            files[i]->commit();
        } catch (const UserError& e) {
            std::vector<SentRow> back;
            int placed = 0;
            for (size_t j = i; j < files.size(); ++j)
                back.insert(back.end(), rowsOfFile[j].begin(), rowsOfFile[j].end());
            for (size_t j = 0; j < i; ++j)
                placed += written[int(j)].count;
            files.clear(); // the files not put in place are dropped, their old versions stay
            QString message = e.message();
            if (i > 0)
                message += QStringLiteral("\n已生成的前%1个文件（%2户）保留，其中的户仍为送银行划款。").arg(i).arg(placed);
            try {
                takeBackMarks(db, back, fileIds.mid(int(i)));
            } catch (const UserError& undo) {
                throw UserError(message + QStringLiteral("\n未能生成文件的%1户的送银行划款标记没能撤销（%2），"
                                                         "请用“数据全部返回”取回后重新生成！")
                                              .arg(back.size())
                                              .arg(undo.message()));
            }
            throw UserError(message + QStringLiteral("\n未能生成文件的%1户已恢复为未送银行，可以重新生成。").arg(back.size()));
        }
    }
    // In place: from now on the files are never written again unasked. A mark that fails here is
    // made by the next look, which finds the recorded bytes at the path.
    try {
        for (size_t i = 0; i < files.size(); ++i)
            MarkSentFilePlaced(db, fileIds[int(i)], files[i]->digest());
        AnalyzeSentFiles(db);
    } catch (const UserError&) {
    }
    return written;
}

QString WithdrawnPath(const QString& path)
{
    QString moved = path + QStringLiteral(".withdrawn");
    for (int n = 2; QFileInfo::exists(moved); ++n)
        moved = path + QStringLiteral(".withdrawn%1").arg(n);
    return moved;
}

QList<SentFile> FilesToWithdraw(Db& db, const QString& departmentCode)
{
    return FilesHoldingRowsOfDepartment(db, departmentCode, 6);
}

WithdrawResult WithdrawSentRows(Db& db, const QString& departmentCode)
{
    WithdrawResult r;
    {
        Transaction tx(db);
        db.lockRowWrites(QStringLiteral("sf"));
        int inFiles = 0;
        for (const SentFile& f : FilesToWithdraw(db, departmentCode)) {
            r.files.append({f, {}, {}, {}});
            inFiles += f.held;
        }
        r.rows = db.exec(QStringLiteral("update sf set sfbz=0 where sfbz=6 and bmdm=:a"), {{":a", departmentCode}});
        r.unrecorded = std::max(0, r.rows - inFiles);
        tx.commit();
    }
    // The rows are back; their files go aside, where nobody takes them for files to send.
    for (WithdrawnFile& w : r.files) {
        const SentFile& f = w.file;
        try {
            const OutputFileLock lock(f.path);
            if (!FilesHoldingRowsAt(db, f.path, 6).isEmpty())
                continue; // another file at the path holds rows out: that one stays
            if (LookForSentFile(f) == FileOnDisk::InPlace) {
                const QString moved = WithdrawnPath(f.path);
                if (QFile::rename(f.path, moved))
                    w.movedTo = moved;
                else
                    w.problem = QStringLiteral("文件 %1 没能改名，请勿把它送银行！").arg(QDir::toNativeSeparators(f.path));
            }
            if (!f.copyPath.isEmpty() && QFileInfo::exists(f.copyPath)
                && (f.digest.isEmpty() || OutputTextFile::digestOfFile(f.copyPath) == f.digest)) {
                const QString moved = WithdrawnPath(f.copyPath);
                if (QFile::rename(f.copyPath, moved))
                    w.copyMovedTo = moved;
                else
                    w.problem = QStringLiteral("磁盘上的文件 %1 没能改名，请勿把它送银行！").arg(QDir::toNativeSeparators(f.copyPath));
            }
            if (!w.movedTo.isEmpty())
                MarkSentFileWithdrawn(db, f.id, w.movedTo);
        } catch (const UserError& e) {
            w.problem = e.message();
        }
    }
    return r;
}

QString WithdrawResultText(const WithdrawResult& r)
{
    QString text = QStringLiteral("返回成功！共返回%1户。").arg(r.rows);
    for (const WithdrawnFile& w : r.files) {
        text += QStringLiteral("\n文件 %1中的%2户（金额%3）已返回").arg(DescribeSentFile(w.file)).arg(w.file.held).arg(w.file.heldAmount.format00());
        if (!w.movedTo.isEmpty())
            text += QStringLiteral("，文件已改名为 %1").arg(QDir::toNativeSeparators(w.movedTo));
        else if (w.problem.isEmpty())
            text += QStringLiteral("，文件已不在txt中");
        if (!w.copyMovedTo.isEmpty())
            text += QStringLiteral("，磁盘上的文件已改名为 %1").arg(QDir::toNativeSeparators(w.copyMovedTo));
        text += QStringLiteral("。");
        if (!w.problem.isEmpty())
            text += QLatin1Char('\n') + w.problem;
    }
    if (r.unrecorded > 0)
        text += QStringLiteral("\n另有%1户不在有记录的文件中。").arg(r.unrecorded);
    return text;
}

int ReturnAllSentRows(Db& db, const QString& departmentCode)
{
    return WithdrawSentRows(db, departmentCode).rows;
}

namespace {

QList<AccountCheckRow> accountRows(Db& db, const QString& condition, Binds binds)
{
    QSqlQuery q = db.query(QStringLiteral("select YHZH, SBBH from sf where KHYH=:k and SKFS=1 and ") + condition
                               + QStringLiteral(" order by rid"),
                           binds);
    QList<AccountCheckRow> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

} // namespace

QList<AccountCheckRow> AccountsOfOtherLength(Db& db, const QString& bankCode, const QList<int>& lengths)
{
    QString condition = QStringLiteral("length(YHZH)>5");
    Binds binds{{":k", bankCode}};
    for (int i = 0; i < lengths.size(); ++i) {
        condition += QStringLiteral(" and length(YHZH)<>:n%1").arg(i);
        binds.insert(QStringLiteral(":n%1").arg(i), lengths[i]);
    }
    return accountRows(db, condition, binds);
}

QList<AccountCheckRow> AccountsOfOtherFirstCharacter(Db& db, const QString& bankCode, const QStringList& firsts)
{
    QString condition = QStringLiteral("1=1");
    Binds binds{{":k", bankCode}};
    for (int i = 0; i < firsts.size(); ++i) {
        condition += QStringLiteral(" and substr(YHZH,1,1)<>:f%1").arg(i);
        binds.insert(QStringLiteral(":f%1").arg(i), firsts[i]);
    }
    return accountRows(db, condition, binds);
}

void PrintDebitFileNameSheet(const QString& fileName, const QDate& day, const QString& count, const QString& amount,
                             bool preview, QWidget* parent)
{
    Report r = Report::load(QStringLiteral("划款文件名打印"));
    r.setText(QStringLiteral("memo5"), fileName);
    r.setText(QStringLiteral("memo6"), day.toString(QStringLiteral("yyyy-MM-dd")));
    r.setText(QStringLiteral("memo7"), count);
    r.setText(QStringLiteral("memo8"), amount);
    if (preview)
        r.preview(parent);
    else
        r.print();
}

} // namespace ravik
