#include "collection/bank_returns.h"

#include "collection/sent_files.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ravik {

namespace {

// Bytes from1..from1+width-1 (1-based) of a line; shorter when the line ends before.
QByteArray at(const QByteArray& line, int from1, int width)
{
    return line.mid(from1 - 1, width);
}

QList<QByteArray> splitLines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Money amountAt(const QByteArray& text, int lineNo)
{
    const auto m = Money::parse(fromGbk(text), Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("第%1行的金额不是数字：%2").arg(lineNo).arg(fromGbk(text).trimmed()));
    return *m;
}

QVariant routeAt(const QByteArray& text, int lineNo)
{
    bool ok = false;
    const int route = text.trimmed().toInt(&ok);
    if (!ok)
        throw UserError(QStringLiteral("第%1行的线路不是数字：%2").arg(lineNo).arg(fromGbk(text).trimmed()));
    return route;
}

bool blank(const QByteArray& line)
{
    return line.trimmed().isEmpty();
}

// Every field of a line is checked against its layout before anything of the file is used: a
// damaged line (cut, run on, a stray byte) must never be read as a refusal, or a row the bank did
// debit would be sent again. The first bad field refuses the whole file, naming its line.
[[noreturn]] void badField(int lineNo, const char* what, const QByteArray& value)
{
    throw UserError(QStringLiteral("第%1行的%2不对：%3").arg(lineNo).arg(QString::fromUtf8(what), fromGbk(value).trimmed()));
}

void checkLength(const QByteArray& line, int length, int lineNo)
{
    if (line.size() != length)
        throw UserError(QStringLiteral("第%1行的长度是%2字节，应为%3字节").arg(lineNo).arg(line.size()).arg(length));
}

// Letters, digits, punctuation and blanks only: no control byte, no half of a Chinese character.
bool plainAscii(const QByteArray& v)
{
    for (char c : v)
        if (uchar(c) < 0x20 || uchar(c) > 0x7e)
            return false;
    return true;
}

// A meter or document number: plain and not blank, at most the work table's width.
QString numberField(const QByteArray& v, int lineNo, const char* what)
{
    if (!plainAscii(v) || blank(v) || v.size() > 10)
        badField(lineNo, what, v);
    return fromGbk(v);
}

QString accountField(const QByteArray& v, int lineNo)
{
    if (!plainAscii(v) || v.size() > 30)
        badField(lineNo, "账号", v);
    return fromGbk(v);
}

// A name between separators: whole GBK characters, no control byte, at most the work table's width.
QString nameField(const QByteArray& v, int lineNo)
{
    const QString text = fromGbk(v);
    bool ok = !text.contains(QChar(0xFFFD)) && text.size() <= 40;
    for (char c : v)
        ok = ok && uchar(c) >= 0x20 && c != 0x7f;
    if (!ok)
        badField(lineNo, "户名", v);
    return text;
}

// A name cut to its width by the bank may end in half a character; only control bytes are wrong.
QString fixedNameField(const QByteArray& v, int lineNo)
{
    for (char c : v)
        if (uchar(c) < 0x20 || c == 0x7f)
            badField(lineNo, "户名", v);
    return fromGbk(v);
}

// A bank's result code: letters and digits only ("0000" collected, any other code not).
QByteArray codeField(const QByteArray& v, int lineNo, int width)
{
    bool ok = !v.isEmpty() && (width == 0 || v.size() == width);
    for (char c : v)
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (!ok)
        badField(lineNo, "扣款结果", v);
    return v;
}

// A line of fields each followed by "|": exactly `count` of them and nothing after the last.
QList<QByteArray> endedFields(const QByteArray& text, int count, int lineNo)
{
    QList<QByteArray> fields = text.split('|');
    if (fields.size() != count + 1 || !fields.last().isEmpty())
        throw UserError(QStringLiteral("第%1行应有%2栏，每栏以“|”结束").arg(lineNo).arg(count));
    fields.removeLast();
    return fields;
}

ReturnRow postalLine(const QByteArray& l, int n, bool boc)
{
    checkLength(l, 49, n);
    ReturnRow r;
    r.xlbh = routeAt(at(l, 1, 2), n);
    r.sbbh = numberField(at(l, 3, 6), n, "水表编号");
    r.yhzh = accountField(at(l, 10, 18), n);
    r.khmc = fixedNameField(at(l, 28, 10), n);
    r.ssje = amountAt(at(l, 39, 10), n);
    // "V" (and for the postal bank "v") is debited; any other plain letter is not.
    const QByteArray mark = at(l, 49, 1);
    if (!plainAscii(mark))
        badField(n, "扣款结果", mark);
    r.zzbz = (mark == "V" || (!boc && mark == "v")) ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

ReturnRow abcLine(const QByteArray& l, int n)
{
    checkLength(l, 261, n);
    ReturnRow r;
    r.xlbh = routeAt(at(l, 18, 2), n);
    r.sbbh = numberField(at(l, 20, 6), n, "水表编号");
    r.khmc = fixedNameField(at(l, 38, 8), n);
    r.yhzh = accountField(at(l, 98, 15), n);
    r.ssje = amountAt(at(l, 135, 20), n).roundedTo(2, Rounding::HalfAwayFromZero); // kept through its "0.00" text
    r.zzbz = codeField(at(l, 258, 4), n, 4) == "0000" ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

ReturnRow coopLine(const QByteArray& l, int n)
{
    // "1" and the meter number, then account, name, amount and result, each ended by "|".
    if (l.size() < 8 || l[0] != '1' || l[7] != '|')
        badField(n, "第1栏（“1”加水表编号）", l.left(8));
    ReturnRow r;
    r.sbbh = numberField(at(l, 2, 6), n, "水表编号");
    const QList<QByteArray> fields = endedFields(l.mid(8), 4, n);
    r.yhzh = accountField(fields[0], n);
    r.khmc = nameField(fields[1], n);
    r.ssje = amountAt(fields[2], n);
    r.zzbz = codeField(fields[3], n, 0) == "0000" ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

std::optional<ReturnRow> icbcLine(const QByteArray& l, int n)
{
    const int shift = l.startsWith('-') ? 1 : 0;
    const QByteArray meter = at(l, 192 + shift, 6);
    if (meter.size() < 6 || meter == "      ")
        return std::nullopt; // headers, totals and short lines
    ReturnRow r;
    r.zzbz = codeField(at(l, 1 + shift, 3), n, 3) == "000" ? QStringLiteral("1") : QStringLiteral("0");
    r.yhzh = accountField(at(l, 21 + shift, 19), n);
    const QByteArray fen = at(l, 46 + shift, 16);
    if (!plainAscii(fen))
        badField(n, "金额", fen);
    r.ssje = amountAt(fen, n).dividedBy(100, Rounding::HalfAwayFromZero);
    fixedNameField(at(l, 162 + shift, 9), n);
    QByteArray name = at(l, 162 + shift, 9);
    name.replace(' ', QByteArray());
    r.khmc = fromGbk(name);
    r.sbbh = numberField(meter, n, "水表编号");
    return r;
}

ReturnRow ccbLine(const QByteArray& l, int n)
{
    // The debit record (account, name, amount, 水费, meter, date) with the result as a seventh field;
    // some banks end the result with "|" too, which leaves one empty field after it.
    QList<QByteArray> fields = l.split('|');
    if (fields.size() == 8 && fields.last().isEmpty())
        fields.removeLast();
    if (fields.size() != 7)
        throw UserError(QStringLiteral("第%1行应有7栏（以“|”分隔），实有%2栏").arg(n).arg(fields.size()));
    ReturnRow r;
    r.yhzh = accountField(fields[0], n);
    r.khmc = nameField(fields[1], n);
    r.ssje = amountAt(fields[2], n);
    nameField(fields[3], n);
    r.sbbh = numberField(fields[4], n, "水表编号");
    if (!QDate::fromString(QString::fromLatin1(fields[5]), QStringLiteral("yyyy-MM-dd")).isValid() || !plainAscii(fields[5]))
        badField(n, "日期", fields[5]);
    // The bank's reason starts with one of three words; anything else is a damaged line, not a refusal.
    const QByteArray result = fields[6];
    if (fromGbk(result).contains(QChar(0xFFFD)))
        badField(n, "扣款结果", result);
    const QByteArray head = result.left(4);
    if (head == toGbk(QStringLiteral("成功")))
        r.zzbz = QStringLiteral("1");
    else if (head == toGbk(QStringLiteral("交易")))
        r.zzbz = QStringLiteral("0");
    else if (head == toGbk(QStringLiteral("该户")))
        r.zzbz = QStringLiteral("2");
    else
        badField(n, "扣款结果", result);
    return r;
}

} // namespace

QList<ReturnRow> ParseReturnFile(DebitFormat format, const QByteArray& content)
{
    const QList<QByteArray> lines = splitLines(content);
    QList<ReturnRow> rows;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        const int n = i + 1;
        if (format == DebitFormat::Abc && i < 8)
            continue; // the bank's header
        if (blank(l))
            continue;
        std::optional<ReturnRow> row;
        switch (format) {
        case DebitFormat::Postal: row = postalLine(l, n, false); break;
        case DebitFormat::Boc: row = postalLine(l, n, true); break;
        case DebitFormat::Abc: row = abcLine(l, n); break;
        case DebitFormat::Coop: row = coopLine(l, n); break;
        case DebitFormat::Icbc: row = icbcLine(l, n); break;
        case DebitFormat::Ccb: row = ccbLine(l, n); break;
        }
        if (row) {
            row->line = n;
            rows << *row;
        }
    }
    return rows;
}

QList<ReturnRow> ParseCcbSuccessFile(const QByteArray& content)
{
    QList<ReturnRow> rows;
    const QList<QByteArray> lines = splitLines(content);
    for (int i = 0; i < lines.size(); ++i) {
        if (blank(lines[i]))
            continue;
        const int n = i + 1;
        const QList<QByteArray> f = lines[i].split('|');
        if (f.size() < 5)
            throw UserError(QStringLiteral("第%1行应有4栏，每栏以“|”结束").arg(n));
        ReturnRow r;
        r.sbbh = numberField(f[0], n, "水表编号");
        r.yhzh = accountField(f[1], n);
        r.khmc = nameField(f[2], n);
        r.ssje = amountAt(f[3], n);
        r.zzbz = QStringLiteral("1");
        r.line = n;
        rows << r;
    }
    return rows;
}

QString CopyReturnFile(const QString& source, bool keepFolders)
{
    const QFileInfo info(source);
    if (source.trimmed().isEmpty() || !info.isFile())
        throw UserError(QStringLiteral("找不到文件：") + source);
    const QString fk = QDir::cleanPath(programPath(QStringLiteral("fk")));
    QString relative = info.fileName();
    if (keepFolders) {
        // The folders of the chosen path below its root ("D:\bank\wk.txt" gives bank/wk.txt).
        relative = QDir::fromNativeSeparators(source);
        if (relative.size() >= 2 && relative[1] == QLatin1Char(':'))
            relative = relative.mid(2);
        while (relative.startsWith(QLatin1Char('/')))
            relative = relative.mid(1);
    }
    const QString target = QDir::cleanPath(fk + QLatin1Char('/') + relative);
    if (!target.startsWith(fk + QLatin1Char('/')) || relative.isEmpty())
        throw UserError(QStringLiteral("文件名不能用于回盘：") + source);
    writableFolder(QFileInfo(target).absolutePath());
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source, partial))
        throw UserError(QStringLiteral("无法复制文件：") + source);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("无法复制文件：") + QDir::toNativeSeparators(target));
    }
    return target;
}

void StoreReturnRows(Db& db, const QList<ReturnRow>& rows)
{
    Transaction tx(db);
    db.exec(QStringLiteral("delete from zhsj"));
    for (const ReturnRow& r : rows)
        db.exec(QStringLiteral("insert into zhsj (YHZH, SSJE, SBBH, ZZBZ, KHMC, XLBH) values (:a, :b, :c, :d, :e, :f)"),
                {{":a", r.yhzh}, {":b", r.ssje.toDouble()}, {":c", r.sbbh}, {":d", r.zzbz}, {":e", r.khmc},
                 {":f", r.xlbh.isNull() ? QVariant(QMetaType(QMetaType::Int)) : r.xlbh}});
    tx.commit();
}

ReturnTotals TotalsOf(const QList<ReturnRow>& rows)
{
    ReturnTotals t;
    for (const ReturnRow& r : rows) {
        t.count += 1;
        t.sum += r.ssje;
        if (r.zzbz == QLatin1String("1")) {
            t.debited += 1;
            t.debitedSum += r.ssje;
        }
    }
    return t;
}

namespace {

// Bill-row columns the journal row copies (NULL stays NULL).
const char* const kJournalCopied[] = {
    "XLBH", "SBBH", "YHMC", "YHDZ", "YSXZ", "YHXZ", "KHQC", "YHZH", "SFDJ", "FJFL", "WSCLFL", "SZYFL", "AQFL",
    "BWHF", "ZNJ", "BYSF", "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF", "AQF", "AQQF", "AQZNJ", "SSJE", "SFBZ",
    "BYYS", "SBKJ", "QFSL", "SSSL", "WSF", "WSQF", "WSFL", "WSZNJ", "XFSB", "XFSL", "XFJE", "XFQF",
};

QStringList journalColumns()
{
    QStringList c;
    for (const char* name : kJournalCopied)
        c << QString::fromLatin1(name);
    return c;
}

// Appends the journal row of a bill row just posted as paid (inside the posting's transaction).
void AppendPaidToBankLedger(Db& db, qint64 rid, const PostingContext& ctx)
{
    static const QStringList cols = journalColumns();
    QSqlQuery q = db.query(QStringLiteral("select %1, KHYH from sf where rid=:r").arg(cols.join(',')), {{":r", rid}});
    if (!q.next())
        return;
    Binds b;
    QStringList holders;
    for (int i = 0; i < cols.size(); ++i) {
        holders << QLatin1Char(':') + cols[i];
        b.insert(holders.last(), q.value(i));
    }
    const bool hasBank = !q.value(int(cols.size())).isNull();
    b.insert(QStringLiteral(":KHYH"), hasBank ? QVariant(ctx.receivingBank) : QVariant(QMetaType(QMetaType::QString)));
    b.insert(QStringLiteral(":SFRQ"), db.dateValue(ctx.today));
    b.insert(QStringLiteral(":BMDM"), ctx.departmentCode);
    q.finish();
    db.exec(QStringLiteral("insert into %1 (%2, KHYH, ZZBZ, SFRQ, BMDM) values (%3, :KHYH, 'V', :SFRQ, :BMDM)")
                .arg(monthTable(QStringLiteral("yhht"), ctx.journalMonth), cols.join(','), holders.join(',')),
            b);
}

struct Found {
    bool any = false;
    qint64 rid = 0; // of the first row still waiting for the bank; 0 when none waits
    Money ssje;
};

Found findBillRow(Db& db, const QString& sbbh, PostingKind kind, const PostingContext& ctx)
{
    const QString where = kind == PostingKind::CcbSuccess ? QStringLiteral("SBBH=:s and KHYH='110'")
                                                          : QStringLiteral("SBBH=:s and SKFS=1 and BMDM=:d");
    Binds b{{":s", sbbh}};
    if (kind != PostingKind::CcbSuccess)
        b.insert(QStringLiteral(":d"), ctx.departmentCode);
    // The lock makes a second posting of the same row wait, then see it paid.
    QSqlQuery q = db.query(QStringLiteral("select rid, SFBZ, SSJE from sf where ") + where + QStringLiteral(" order by rid")
                               + db.dialect().rowLockSuffix(),
                           b);
    Found f;
    while (q.next()) {
        f.any = true;
        if (!q.value(1).isNull() && q.value(1).toInt() == 6) {
            f.rid = q.value(0).toLongLong();
            f.ssje = Money::fromDouble(q.value(2).toDouble(), Rounding::HalfAwayFromZero);
            break;
        }
    }
    return f;
}

// Which bill rows a kind of posting looks at, over sf.
QString billRowsOf(PostingKind kind, const PostingContext& ctx, Binds& b)
{
    if (kind == PostingKind::CcbSuccess)
        return QStringLiteral("sf.KHYH='110'");
    b.insert(QStringLiteral(":d"), ctx.departmentCode);
    return QStringLiteral("sf.SKFS=1 and sf.BMDM=:d");
}

// The names of a run's files, "YZ150904.TXT" (several joined by "、").
QString fileNamesOfRun(Db& db, qint64 run)
{
    QStringList names;
    QSqlQuery q = db.query(QStringLiteral("select WJMC from fswj where PCH=:p order by rid"), {{":p", run}});
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names.join(QStringLiteral("、"));
}

// The same with the station and the time each was written, as the clerk is told.
QString describeRun(Db& db, qint64 run)
{
    QStringList list;
    QSqlQuery q = db.query(QStringLiteral("select WJMC, ZD, SJ from fswj where PCH=:p order by rid"), {{":p", run}});
    while (q.next())
        list << QStringLiteral("%1（工作站 %2，%3 生成）")
                    .arg(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                         Db::toDateTime(q.value(2)).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return list.join(QStringLiteral("、"));
}

// The run of the file a bill row was sent in last; 0 when no recorded file holds it.
qint64 latestRunOf(Db& db, qint64 rid, const QString& sbbh)
{
    return db.scalar(QStringLiteral("select f.PCH from fswjmx m join fswj f on f.rid = m.WJID where m.SFRID=:r and m.SBBH=:s "
                                    "order by m.WJID desc limit 1"),
                     {{":r", rid}, {":s", sbbh}})
        .toLongLong();
}

// A line's number in its file; its place in the list when it did not come from a file.
int lineNoOf(const QList<ReturnRow>& rows, int i)
{
    return rows[i].line > 0 ? rows[i].line : i + 1;
}

QString meterOf(const ReturnRow& r)
{
    return r.sbbh.trimmed();
}

// One meter with a debit and a refusal in one return: the bank cannot have done both, and
// whichever line were posted, the other would be wrong. The whole file is refused.
void refuseContraryLines(const QList<ReturnRow>& rows)
{
    QHash<QString, QList<int>> linesOf;
    QStringList order;
    for (int i = 0; i < rows.size(); ++i) {
        const QString meter = meterOf(rows[i]);
        if (!linesOf.contains(meter))
            order << meter;
        linesOf[meter] << i;
    }
    QStringList named;
    for (const QString& meter : std::as_const(order)) {
        const QList<int>& lines = linesOf[meter];
        bool debited = false, notDebited = false;
        for (int i : lines)
            (rows[i].zzbz == QLatin1String("1") ? debited : notDebited) = true;
        if (!debited || !notDebited)
            continue;
        QStringList parts;
        for (int i : lines)
            parts << QStringLiteral("第%1行%2").arg(lineNoOf(rows, i)).arg(rows[i].zzbz == QLatin1String("1") ? QStringLiteral("扣款成功")
                                                                                                            : QStringLiteral("未扣款"));
        named << QStringLiteral("水表%1：%2").arg(meter, parts.join(QStringLiteral("，")));
    }
    if (!named.isEmpty())
        throw UserError(QStringLiteral("回盘文件中同一水表的扣款结果前后相反，整个文件没有回填：\n") + named.join(u'\n'));
}

// A line of a recorded file as the database keeps it, with its bill row's state now.
struct SentLine {
    qint64 run = 0;
    qint64 file = 0;
    qint64 rid = 0;
    QString amount; // "0.00"
    int state = -1;
};

// What the database knows of a return's meters: which have a bill row this posting looks at,
// and every recorded file line of those rows.
struct MeterRecords {
    QSet<QString> ours;
    QHash<QString, QList<SentLine>> sent;
};

MeterRecords readMeterRecords(Db& db, const QStringList& meters, PostingKind kind, const PostingContext& ctx)
{
    MeterRecords out;
    constexpr int kChunk = 300; // meters named per statement
    for (int from = 0; from < meters.size(); from += kChunk) {
        Binds b;
        const QString bills = billRowsOf(kind, ctx, b);
        QStringList holders;
        for (int i = from; i < std::min<int>(int(meters.size()), from + kChunk); ++i) {
            holders << QStringLiteral(":m%1").arg(i - from);
            b.insert(holders.last(), meters[i]);
        }
        QSqlQuery q = db.query(QStringLiteral("select sf.SBBH from sf where sf.SBBH in (%1) and %2").arg(holders.join(','), bills), b);
        while (q.next())
            out.ours.insert(q.value(0).toString().trimmed());
        // From the bill rows by their meter, then their lines by row: both by an index.
        q = db.query(QStringLiteral("select f.PCH, m.WJID, m.SFRID, m.SBBH, m.JE, sf.SFBZ from sf join fswjmx m on m.SFRID = sf.rid "
                                    "and m.SBBH = sf.SBBH join fswj f on f.rid = m.WJID where sf.SBBH in (%1) and %2")
                         .arg(holders.join(','), bills),
                     b);
        while (q.next()) {
            SentLine l;
            l.run = q.value(0).toLongLong();
            l.file = q.value(1).toLongLong();
            l.rid = q.value(2).toLongLong();
            l.amount = Money::fromDouble(q.value(4).toDouble(), Rounding::HalfAwayFromZero).format00();
            l.state = q.value(5).isNull() ? -1 : q.value(5).toInt();
            out.sent[q.value(3).toString().trimmed()] << l;
        }
    }
    return out;
}

bool postedBefore(Db& db, qint64 run, const QString& digest)
{
    const Binds b{{":p", run}, {":z", digest}};
    return db.scalar(QStringLiteral("select count(*) from fswjhp where PCH=:p and HPZY=:z"), b).toInt() > 0
           || db.scalar(QStringLiteral("select count(*) from fswj where PCH=:p and HPZY=:z"), b).toInt() > 0;
}

constexpr int kLinesNamed = 20; // a refusal names this many lines, then counts the rest

} // namespace

QString ReturnDigest(const QList<ReturnRow>& rows)
{
    QStringList lines;
    for (const ReturnRow& r : rows)
        lines << r.sbbh.trimmed() + u'|' + r.ssje.format00() + u'|' + r.zzbz.trimmed();
    lines.sort();
    return QString::fromLatin1(QCryptographicHash::hash(lines.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex());
}

qint64 RunAnsweredBy(Db& db, const QList<ReturnRow>& rows, PostingKind kind, const PostingContext& ctx, QString* names)
{
    if (names)
        names->clear();
    QStringList meters;
    {
        QSet<QString> seen;
        for (const ReturnRow& r : rows)
            if (!seen.contains(meterOf(r))) {
                seen.insert(meterOf(r));
                meters << meterOf(r);
            }
    }
    const MeterRecords records = readMeterRecords(db, meters, kind, ctx);

    // The lines of rows this posting looks at; of them, which each recorded run holds (meter and
    // amount as sent) and which were sent in no recorded file at all.
    QList<int> lines;
    QList<int> unrecorded;
    QHash<qint64, QSet<int>> holds;
    for (int i = 0; i < rows.size(); ++i) {
        const QString meter = meterOf(rows[i]);
        if (!records.ours.contains(meter))
            continue;
        lines << i;
        const QList<SentLine> sent = records.sent.value(meter);
        if (sent.isEmpty()) {
            unrecorded << i;
            continue;
        }
        const QString amount = rows[i].ssje.format00();
        for (const SentLine& l : sent)
            if (l.amount == amount)
                holds[l.run].insert(i);
    }
    // Nothing of ours, or a file written before the database kept its files: posted by meter,
    // and only onto rows no recorded file holds.
    if (lines.isEmpty() || unrecorded.size() == lines.size())
        return 0;

    QList<qint64> runs = holds.keys();
    std::sort(runs.begin(), runs.end());
    QList<qint64> fitting;
    for (qint64 run : std::as_const(runs))
        if (holds.value(run).size() == lines.size())
            fitting << run;

    if (fitting.isEmpty()) {
        // The file nearest to the return, and every line that is not in it.
        qint64 nearest = 0;
        int most = int(unrecorded.size());
        for (qint64 run : std::as_const(runs))
            if (holds.value(run).size() >= most && !holds.value(run).isEmpty()) {
                nearest = run;
                most = int(holds.value(run).size());
            }
        const QSet<int> fit = nearest ? holds.value(nearest) : QSet<int>(unrecorded.cbegin(), unrecorded.cend());
        QStringList named;
        int count = 0;
        for (int i : std::as_const(lines)) {
            if (fit.contains(i))
                continue;
            if (++count > kLinesNamed)
                continue;
            QString why;
            qint64 other = 0;
            for (qint64 run : std::as_const(runs))
                if (holds.value(run).contains(i))
                    other = run;
            if (other)
                why = QStringLiteral("在%1中").arg(fileNamesOfRun(db, other));
            else if (records.sent.value(meterOf(rows[i])).isEmpty())
                why = QStringLiteral("不在已记录的划款文件中");
            else
                why = QStringLiteral("金额与送银行的不符");
            named << QStringLiteral("第%1行 水表%2 金额%3：%4").arg(lineNoOf(rows, i)).arg(meterOf(rows[i]), rows[i].ssje.format00(), why);
        }
        if (count > kLinesNamed)
            named << QStringLiteral("……共%1行不符").arg(count);
        QString text = QStringLiteral("回盘文件与已送银行的划款文件不符，整个文件没有回填。\n");
        if (most == 0)
            text += QStringLiteral("没有一个划款文件含有它的行，以下%1行不符：\n").arg(count);
        else
            text += QStringLiteral("与%1相符的有%2行，以下%3行不符：\n")
                        .arg(nearest ? describeRun(db, nearest) : QStringLiteral("数据库开始记录划款文件之前生成的文件"))
                        .arg(most)
                        .arg(count);
        throw UserError(text + named.join(u'\n'));
    }

    qint64 best = fitting.last();
    if (fitting.size() > 1) {
        // Rows refused and sent again at the same amounts: the return fits the older run and the
        // newer alike. This very return posted before onto one of them is that return read again
        // (asked first, whatever the runs' sizes: a bank that answers its refusals in a file of
        // their own makes a return as long as the newer run); otherwise it answers the run that
        // holds most of its rows out at the bank now.
        const QString digest = ReturnDigest(rows);
        qint64 again = 0;
        for (auto it = fitting.crbegin(); it != fitting.crend() && !again; ++it)
            if (postedBefore(db, *it, digest))
                again = *it;
        QHash<qint64, int> out; // run -> lines whose row is out at the bank in it
        for (int i : std::as_const(lines)) {
            QHash<qint64, SentLine> latest; // bill row -> its latest recorded line
            for (const SentLine& l : records.sent.value(meterOf(rows[i])))
                if (!latest.contains(l.rid) || latest.value(l.rid).file < l.file)
                    latest.insert(l.rid, l);
            for (const SentLine& l : std::as_const(latest))
                if (l.state == 6) {
                    out[l.run] += 1;
                    break;
                }
        }
        qint64 holding = 0;
        for (qint64 run : std::as_const(fitting)) // oldest first: on a tie the newest wins
            if (out.value(run) > 0 && out.value(run) >= out.value(holding))
                holding = run;
        best = again ? again : holding ? holding : fitting.last();
        if (again && holding && holding != again && ctx.isReturnOfNewer
            && ctx.isReturnOfNewer(fileNamesOfRun(db, again), fileNamesOfRun(db, holding)))
            best = holding;
    }
    if (names)
        *names = describeRun(db, best);
    return best;
}

PostingResult PostBankReturn(Db& db, const QList<ReturnRow>& rows, PostingKind kind, const PostingContext& ctx)
{
    refuseContraryLines(rows);
    PostingResult result;
    const qint64 answered = RunAnsweredBy(db, rows, kind, ctx, &result.answeredFile);
    if (answered != 0) {
        // So that this return read again is known for what it is.
        const QString digest = ReturnDigest(rows);
        Transaction tx(db);
        db.exec(QStringLiteral("update fswj set HPZY=:z where PCH=:p"), {{":z", digest}, {":p", answered}});
        db.exec(QStringLiteral("insert into fswjhp (PCH, HPZY, ZD, SJ) values (:p, :z, :zd, :sj)"),
                {{":p", answered}, {":z", digest}, {":zd", ThisStation()}, {":sj", db.dateTimeValue(Clock::instance().now())}});
        tx.commit();
    }
    for (int i = 0; i < rows.size(); ++i) {
        const ReturnRow& r = rows[i];
        // A counter waiting to take a payment gets in between two rows.
        db.giveWritersTheirTurn();
        const QString sbbh = r.sbbh;
        Transaction tx(db);
        const Found bill = findBillRow(db, sbbh, kind, ctx);
        if (!bill.any) {
            // Another department, another payment method or bank, or no such meter: nothing of
            // it is posted, and the clerk is told which lines.
            const QString line = QStringLiteral("第%1行 %2").arg(lineNoOf(rows, i)).arg(sbbh.trimmed());
            if (db.scalar(QStringLiteral("select count(*) from sf where SBBH=:s"), {{":s", sbbh}}).toInt() > 0)
                result.notOurs << line;
            else
                result.unknownMeters << line;
            continue;
        }
        if (bill.rid == 0) {
            result.skipped << sbbh.trimmed();
            continue;
        }
        // Out at the bank in a file this return does not answer (for a file from before the
        // record: in any recorded file): its own return will say.
        if (latestRunOf(db, bill.rid, sbbh) != answered) {
            result.inOtherFile << sbbh.trimmed();
            continue;
        }
        const bool debited = r.zzbz == QLatin1String("1");
        if (debited) {
            if (kind != PostingKind::CcbSuccess && r.ssje.format00() != bill.ssje.format00()) {
                result.mismatch = sbbh;
                return result;
            }
            const QString cph = kind == PostingKind::Standard ? QString() : QStringLiteral(", CPH=NULL");
            db.exec(QStringLiteral("update sf set SFBZ=1, ZZBZ='V', SFRQ=:d%1 where rid=:r").arg(cph),
                    {{":d", db.dateValue(ctx.today)}, {":r", bill.rid}});
            AppendPaidToBankLedger(db, bill.rid, ctx);
            result.paid += 1;
        } else if (kind == PostingKind::Ccb) {
            const QString reason = r.zzbz == QLatin1String("0") ? QStringLiteral("余额不足！") : QStringLiteral("该户已销户！");
            db.exec(QStringLiteral("update sf set ZZBZ='X', SFBZ=0, CPH=NULL, BEZU=:b where rid=:r"), {{":b", reason}, {":r", bill.rid}});
            result.refused += 1;
        } else if (r.zzbz == QLatin1String("0")) {
            db.exec(QStringLiteral("update sf set ZZBZ='X', SFBZ=0 where rid=:r"), {{":r", bill.rid}});
            result.refused += 1;
        }
        tx.commit();
    }
    return result;
}

} // namespace ravik
