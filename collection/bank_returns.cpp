#include "collection/bank_returns.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

ReturnRow postalLine(const QByteArray& l, int n, bool boc)
{
    ReturnRow r;
    r.xlbh = routeAt(at(l, 1, 2), n);
    r.sbbh = fromGbk(at(l, 3, 6));
    r.yhzh = fromGbk(at(l, 10, 18));
    r.khmc = fromGbk(at(l, 28, 10));
    r.ssje = amountAt(at(l, 39, 10), n);
    const QByteArray mark = at(l, 49, 1);
    r.zzbz = (mark == "V" || (!boc && mark == "v")) ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

ReturnRow abcLine(const QByteArray& l, int n)
{
    ReturnRow r;
    r.xlbh = routeAt(at(l, 18, 2), n);
    r.sbbh = fromGbk(at(l, 20, 6));
    r.khmc = fromGbk(at(l, 38, 8));
    r.yhzh = fromGbk(at(l, 98, 15));
    r.ssje = amountAt(at(l, 135, 20), n).roundedTo(2, Rounding::HalfAwayFromZero); // kept through its "0.00" text
    r.zzbz = at(l, 258, 4) == "0000" ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

ReturnRow coopLine(const QByteArray& l, int n)
{
    ReturnRow r;
    r.sbbh = fromGbk(at(l, 2, 6));
    const QList<QByteArray> fields = l.mid(8).split('|');
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QByteArray(); };
    r.yhzh = fromGbk(field(0));
    r.khmc = fromGbk(field(1));
    r.ssje = amountAt(field(2), n);
    r.zzbz = field(3) == "0000" ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

std::optional<ReturnRow> icbcLine(const QByteArray& l, int n)
{
    const int shift = l.startsWith('-') ? 1 : 0;
    const QByteArray meter = at(l, 192 + shift, 6);
    if (meter.size() < 6 || meter == "      ")
        return std::nullopt; // headers, totals and short lines
    ReturnRow r;
    r.zzbz = at(l, 1 + shift, 3) == "000" ? QStringLiteral("1") : QStringLiteral("0");
    r.yhzh = fromGbk(at(l, 21 + shift, 19));
    r.ssje = amountAt(at(l, 46 + shift, 16), n).dividedBy(100, Rounding::HalfAwayFromZero);
    QByteArray name = at(l, 162 + shift, 9);
    name.replace(' ', QByteArray());
    r.khmc = fromGbk(name);
    r.sbbh = fromGbk(meter);
    return r;
}

ReturnRow ccbLine(const QByteArray& l, int n)
{
    const QList<QByteArray> fields = l.split('|');
    const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QByteArray(); };
    ReturnRow r;
    r.yhzh = fromGbk(field(0));
    r.khmc = fromGbk(field(1));
    r.ssje = amountAt(field(2), n);
    r.sbbh = fromGbk(field(4));
    const QByteArray result = field(6).left(4);
    if (result == toGbk(QStringLiteral("成功")))
        r.zzbz = QStringLiteral("1");
    else if (result == toGbk(QStringLiteral("交易")))
        r.zzbz = QStringLiteral("0");
    else if (result == toGbk(QStringLiteral("该户")))
        r.zzbz = QStringLiteral("2");
    else
        r.zzbz = QStringLiteral("3");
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
        switch (format) {
        case DebitFormat::Postal: rows << postalLine(l, n, false); break;
        case DebitFormat::Boc: rows << postalLine(l, n, true); break;
        case DebitFormat::Abc: rows << abcLine(l, n); break;
        case DebitFormat::Coop: rows << coopLine(l, n); break;
        case DebitFormat::Icbc:
            if (auto r = icbcLine(l, n))
                rows << *r;
            break;
        case DebitFormat::Ccb: rows << ccbLine(l, n); break;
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
        const QList<QByteArray> f = lines[i].split('|');
        const auto field = [&f](int k) { return k < f.size() ? f[k] : QByteArray(); };
        ReturnRow r;
        r.sbbh = fromGbk(field(0));
        r.yhzh = fromGbk(field(1));
        r.khmc = fromGbk(field(2));
        r.ssje = amountAt(field(3), i + 1);
        r.zzbz = QStringLiteral("1");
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
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw UserError(QStringLiteral("无法建立文件夹：") + QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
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

} // namespace

PostingResult PostBankReturn(Db& db, const QList<ReturnRow>& rows, PostingKind kind, const PostingContext& ctx)
{
    PostingResult result;
    for (const ReturnRow& r : rows) {
        const QString sbbh = r.sbbh;
        Transaction tx(db);
        const Found bill = findBillRow(db, sbbh, kind, ctx);
        if (!bill.any)
            continue; // another department, another payment method, no such meter
        if (bill.rid == 0) {
            result.skipped << sbbh.trimmed();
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
