/*
 * Sends the month's cooperative documents to the bank as a text file and books the answer that
 * comes back. Going out, coopSendListQuery chooses the rows, and both the totals and the written
 * file are built on that one statement. Coming back, ReadCoopReturnFile copies, parses and stores
 * the lines, and PostCoopReturn takes the rows it is given and marks documents, items and bill
 * rows. The two directions meet in the document number, whose leading "W" travels as "1" and is
 * put back on reading.
 */
#include "collection/coop_collection_files.h"

#include "collection/bank_text_files.h"
#include "collection/collection_receipt.h"
#include "collection/debit_files.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/money.h"
#include "core/text/number_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <vector>

namespace ravik {

namespace {
QString field(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
} // namespace

// Replaces whatever `binds` held; the statement must run with exactly these binds.
QString coopSendListQuery(const CollectionPeriod& month, Db& db, Binds& binds)
{
    binds = {{":a", db.dateValue(month.start)}, {":b", db.dateValue(month.end)}, {":z", QString::fromLatin1(kCoopReceivingBank)},
             {":k", QStringLiteral("%农村信用%")}};
    // The period is half open: a document dated month.end belongs to the next one. KHQC needs its
    // own null test, because "null not like" is not true in SQL and would drop documents without a
    // holder name.
    return QStringLiteral("select * from %1 where SSJE > 0 and HDBZ is null and WYRQ >= :a and WYRQ < :b and ZRYH = :z and "
                          "(KHQC is null or KHQC not like :k escape '\\') order by rid")
        .arg(month.documents());
}

CoopDocuments coopSendTotals(Db& db, const CollectionPeriod& month)
{
    Binds b;
    const QString list = coopSendListQuery(month, db, b);
    QSqlQuery q = db.query(QStringLiteral("select count(*), sum(SSJE) from (%1) t").arg(list), b);
    CoopDocuments d;
    if (q.next()) {
        d.count = q.value(0).toInt();
        // sum() over no rows is null, and then the amount keeps its initial "0.00".
        if (!q.value(1).isNull())
            d.amount = format00(q.value(1).toDouble());
    }
    return d;
}

QString coopSendRecord(const QString& number, const QString& account, const QString& holder, const QVariant& amount)
{
    // The first character is dropped whatever it is: "W000123" goes out as "1000123".
    const QString first = QLatin1Char('1') + number.mid(1);
    const QString money = amount.isNull() ? QString() : format00(amount.toDouble());
    return first + QLatin1Char('|') + account + QLatin1Char('|') + holder + QLatin1Char('|') + money + QStringLiteral("|") +
        QStringLiteral(" |");
}

CoopSendResult WriteCoopCollectionFile(Db& db, const QDate& today, double wanted)
{
    const CollectionPeriod month = CollectionPeriod::ofDay(today);
    CoopSendResult r;
    r.name = QStringLiteral("S") + dateNameShortDay(today) + QStringLiteral(".TXT");
    const QString path = OutputTextFile::txtPath(r.name);
    // The cooperative's debit file of the day has the same name: while its rows are out at the
    // bank it is never replaced by this list, which does not hold them.
    const OutputFileLock runLock(path);
    Transaction tx(db);
    // The list changes no row. It waits for a run writing the cooperative's debit file of this
    // name under the lock that run takes, and for a month-end, and keeps no payment waiting.
    db.lockRowWrites(QStringLiteral("sf"));
    // The name must be spelled as WriteDebitFile spells it, "debit file " plus the file name, or
    // the two runs would not wait for each other. The order is also the same there: file lock, sf
    // lock, named lock; a different order could deadlock. A dialect with an empty statement skips
    // this step.
    if (const QString lock = db.dialect().namedLockStatement(); !lock.isEmpty())
        db.scalar(lock, {{QStringLiteral(":name"), QStringLiteral("debit file ") + r.name}});
    QStringList coopBanks;
    for (const DebitBank& bank : DebitBanks(db))
        if (DebitFormatsOf(bank.name).contains(DebitFormat::Coop))
            coopBanks << bank.code;
    RefuseWhileFileHoldsSentRows(db, path, coopBanks, QString());
    OutputTextFile out(path);
    Binds b;
    QSqlQuery q = db.query(coopSendListQuery(month, db, b), b);
    // The whole part of the typed number, and always at least one record.
    const double limit = std::max(1.0, std::floor(wanted));
    // The limit is tested before the next row is fetched. A `wanted` of 2.7 writes two records, 0
    // writes one, and a shorter list ends the loop early.
    while (r.records < limit && q.next()) {
        out.writeLine(coopSendRecord(field(q.record().value("WYDH")), field(q.record().value("YHZH")),
                                     field(q.record().value("KHQC")), q.record().value("SSJE")));
        ++r.records;
    }
    q.finish();
    out.flush();
    tx.commit(); // nothing was changed; the lock ends
    out.commit();
    r.path = out.path();
    return r;
}

QList<ReturnRow> ParseCoopCollectionReturn(const QByteArray& content)
{
    // The same checks as the bank returns: a damaged line must never be read as "not collected".
    QList<ReturnRow> rows;
    int lineNo = 0;
    for (QByteArray line : content.split('\n')) {
        // Blank lines are counted too, so an error names the line as an editor shows it.
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('|');
        // Five fields each ended by "|" split into six parts, the last one empty:
        // "1000123|6221|A|25.50|0000|" passes, while the same line without its final "|" gives
        // five and is refused.
        if (fields.size() != 6 || !fields[5].isEmpty())
            throw UserError(QStringLiteral("返回文件第%1行的格式不对：%2").arg(lineNo).arg(fromGbk(line)));
        const QString first = fromGbk(fields[0]);
        // "1" plus one to nine more characters, all printable ASCII without spaces.
        bool plain = first.size() >= 2 && first.size() <= 10 && first[0] == QLatin1Char('1');
        for (QChar c : first)
            plain = plain && c.unicode() > 0x20 && c.unicode() < 0x7f;
        if (!plain)
            throw UserError(QStringLiteral("返回文件第%1行的委邮单号不对：%2").arg(lineNo).arg(first));
        const QString account = fromGbk(fields[1]);
        const QString holder = fromGbk(fields[2]);
        // U+FFFD is what decoding leaves in place of bytes it could not read, such as half a
        // character.
        if (account.size() > 30 || account.contains(QChar(0xFFFD)))
            throw UserError(QStringLiteral("返回文件第%1行的账号不对：%2").arg(lineNo).arg(account));
        if (holder.size() > 40 || holder.contains(QChar(0xFFFD)))
            throw UserError(QStringLiteral("返回文件第%1行的户名不对：%2").arg(lineNo).arg(holder));
        const auto amount = Money::parse(fromGbk(fields[3]), Rounding::HalfAwayFromZero);
        if (!amount)
            throw UserError(QStringLiteral("返回文件第%1行的金额“%2”不是有效的数字").arg(lineNo).arg(fromGbk(fields[3])));
        // Starts false for an empty field, since the loop would not run and could not refuse it.
        bool code = !fields[4].isEmpty();
        for (char c : fields[4])
            code = code && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        if (!code)
            throw UserError(QStringLiteral("返回文件第%1行的结果不对：%2").arg(lineNo).arg(fromGbk(fields[4])));
        ReturnRow r;
        r.sbbh = QStringLiteral("W") + first.mid(1);
        r.yhzh = account;
        r.khmc = holder;
        r.ssje = *amount;
        // PostCoopReturn acts on "1" alone, so any code but "0000" leaves the document out at the
        // bank.
        r.zzbz = fields[4] == "0000" ? QStringLiteral("1") : QStringLiteral("0");
        rows << r;
    }
    return rows;
}

QList<ReturnRow> ReadCoopReturnFile(Db& db, const QString& returnFile)
{
    const QString copy = CopyReturnFile(returnFile.trimmed(), false);
    QFile f(copy);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("无法打开文件：%1").arg(copy));
    // The whole file is parsed before anything is stored, so a bad line throws while the work
    // table still has its old rows.
    const QList<ReturnRow> rows = ParseCoopCollectionReturn(f.readAll());
    StoreReturnRows(db, rows);
    return rows;
}

// Works in one transaction. A mismatch leaves the loop by break and still reaches the commit,
// which is what keeps the documents before it.
CoopPostResult PostCoopReturn(Db& db, const QList<ReturnRow>& rows, const CollectionPeriod& period, const QDate& today,
                              const QString& operatorName)
{
    CoopPostResult r;
    Transaction tx(db);
    lockCollectionTables(db, period);
    CollectionStatesAtStart start; // each meter as the posting first finds it
    for (const ReturnRow& row : rows) {
        if (row.zzbz != QLatin1String("1"))
            continue;
        // In a return row sbbh holds the document number; in the items read below, SBBH is the
        // meter.
        const QString number = row.sbbh;
        QSqlQuery d = db.query(QStringLiteral("select rid, SSJE, HDRQ from %1 where ZRYH = :z and WYDH = :w order by rid limit 1").arg(period.documents()),
                               {{":z", QString::fromLatin1(kCoopReceivingBank)}, {":w", number}});
        // A number without a cooperative document in this period gets no entry in the result.
        if (!d.next())
            continue;
        const qint64 rid = d.value(0).toLongLong();
        const QString documentAmount = format00(d.value(1).toDouble());
        // HDRQ decides this, and it is tested before the amount: a document already received never
        // stops the posting, even when its amount differs. A number repeated in the file finds the
        // date set by its first line and is listed here.
        const bool received = !d.value(2).isNull();
        d.finish();
        if (received) {
            // Received already (an earlier posting, or by hand): its date, operator and rows stay.
            r.alreadyReceived << number;
            continue;
        }
        // Compared as two-decimal text, so 25.5 and 25.50 are equal and binary fractions of the
        // double play no part.
        if (documentAmount != row.ssje.format00()) {
            r.mismatch = number;
            break;
        }
        db.exec(QStringLiteral("update %1 set HDBZ = 1, HDRQ = :d, HDLRY = :o where rid = :r").arg(period.documents()),
                {{":d", db.dateValue(today)}, {":o", operatorName}, {":r", rid}});
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        QSqlQuery items = db.query(QStringLiteral("select rid, SBBH, SKFS, WYDH from %1 where %2 order by rid").arg(period.items(), cond), b);
        // The items are held in memory so that their query is closed before the loop below updates
        // those same rows.
        std::vector<std::tuple<qint64, QString, QVariant, QString>> list;
        while (items.next())
            list.emplace_back(items.value(0).toLongLong(), items.value(1).toString(), items.value(2), items.value(3).toString());
        items.finish();
        QStringList meters;
        for (const auto& entry : list)
            meters << std::get<1>(entry);
        // Must come before the marking loop, which changes the bill rows whose starting state is
        // wanted.
        start.take(db, meters);
        for (const auto& [itemRid, meter, skfs, item] : list) {
            // A returned state means the bill row was passed over; the item itself is still marked
            // below.
            if (const auto state = markCollectedBillRow(db, period, meter, skfs, today, today, true, start))
                r.passedOver.push_back({item, meter, *state});
            db.exec(QStringLiteral("update %1 set HDRQ = :d, HDBZ = 1 where rid = :r").arg(period.items()),
                    {{":d", db.dateValue(today)}, {":r", itemRid}});
        }
        ++r.documents;
    }
    tx.commit();
    return r;
}

} // namespace ravik
