#include "collection/collection_receipt.h"

#include "core/db/db.h"
#include "core/db/dialect.h"

#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace ravik {

const char* const kNoReceivingBank = "未选收款银行！";
const char* const kAlreadyReceived = "该委邮单已经回单！";

namespace {

enum class Entry { Single, Marked };

void markBillRow(Db& db, const CollectionPeriod& period, const QString& item, const QString& meter, const QVariant& skfs,
                 const ReceiptInput& in, const QDate& today, Entry entry, const CollectionStatesAtStart& start,
                 ReceiptResult& result)
{
    if (const auto state = markCollectedBillRow(db, period, meter, skfs, in.receiptDate, today, entry == Entry::Single, start))
        result.passedOver.push_back({item, meter, *state});
}

} // namespace

QString passedOverText(const std::vector<PassedOverBill>& rows)
{
    QStringList lines;
    for (const PassedOverBill& r : rows)
        lines << QStringLiteral("水表%1（%2）收费标志为%3")
                     .arg(r.meter, r.item, r.state.isNull() ? QStringLiteral("空") : r.state.toString());
    return QStringLiteral("以下水表的账单回单前已收费，不在托收中，账单未改，请核对重复收费：\n") + lines.join(QLatin1Char('\n'));
}

void CollectionStatesAtStart::take(Db& db, const QStringList& meters)
{
    QStringList fresh;
    for (const QString& m : meters)
        if (!meters_.contains(m)) {
            meters_.insert(m);
            fresh << m;
        }
    constexpr int kChunk = 300; // meters named per statement
    for (int from = 0; from < fresh.size(); from += kChunk) {
        Binds b;
        QStringList holders;
        for (int i = from; i < std::min<int>(int(fresh.size()), from + kChunk); ++i) {
            holders << QStringLiteral(":m%1").arg(i - from);
            b.insert(holders.last(), fresh[i]);
        }
        QSqlQuery q = db.query(QStringLiteral("select rid, SFBZ from sf where (skfs=3 or skfs=4) and SBBH in (%1) order by rid")
                                       .arg(holders.join(','))
                                   + db.dialect().rowLockSuffix(),
                               b);
        while (q.next())
            if (!inCollection_.contains(q.value(0).toLongLong()))
                inCollection_.insert(q.value(0).toLongLong(), !q.value(1).isNull() && q.value(1).toInt() == 7);
    }
}

std::optional<QVariant> markCollectedBillRow(Db& db, const CollectionPeriod& period, const QString& meter, const QVariant& skfs,
                                             const QDate& receiptDate, const QDate& today, bool fromSixtyDaysBefore,
                                             const CollectionStatesAtStart& start)
{
    const Entry entry = fromSixtyDaysBefore ? Entry::Single : Entry::Marked;
    QSqlQuery q = db.query(QStringLiteral("select rid, SFBZ from sf where (skfs=3 or skfs=4) and SBBH = :s order by rid limit 1")
                               + db.dialect().rowLockSuffix(),
                           {{":s", meter}});
    if (!q.next())
        return std::nullopt;
    const qint64 rid = q.value(0).toLongLong();
    const QVariant state = q.value(1);
    q.finish();
    const CollectionPeriod current = CollectionPeriod::ofDay(today);
    if (period.year == current.year && period.month == current.month) {
        // Paid at the counter (or by the bank) while the document was out: marking it collected
        // would count the payment twice and hide it from the clerk who must settle it.
        if (state.isNull() || state.toInt() != 7) {
            // At 7 as the receipt began: an earlier item of this receipt marked it.
            if (start.wasInCollection(rid))
                return std::nullopt;
            return state;
        }
        db.exec(QStringLiteral("update sf set SFBZ = :k, SFRQ = :d where rid = :r"),
                {{":k", skfs}, {":d", db.dateValue(receiptDate)}, {":r", rid}});
        return std::nullopt;
    }
    // An earlier period's bill row is the archived one; the current bill row is another month's
    // bill, perhaps paid at the counter, and keeps its payment date.
    const QDate from = entry == Entry::Single ? period.start.addDays(-60) : period.start;
    const QVariant archived = db.scalar(
        QStringLiteral("select rid from %1 where SFBZ = 7 and (SKFS = 3 or SKFS = 4) and CBRQ >= :a and CBRQ < :b and "
                       "SBBH = :s order by rid limit 1")
            .arg(period.archive()),
        {{":a", db.dateValue(from)}, {":b", db.dateValue(period.end)}, {":s", meter}});
    if (!archived.isValid() || archived.isNull())
        return std::nullopt;
    if (entry == Entry::Single)
        db.exec(QStringLiteral("update %1 set SFBZ = :k, SFRQ = :d where rid = :r").arg(period.archive()),
                {{":k", skfs}, {":d", db.dateValue(today)}, {":r", archived}});
    else
        db.exec(QStringLiteral("update %1 set SFBZ = :k where rid = :r").arg(period.archive()), {{":k", skfs}, {":r", archived}});
    return std::nullopt;
}

namespace {

// The meters of the items of these documents.
QStringList metersOfDocuments(Db& db, const CollectionPeriod& period, const QStringList& numbers)
{
    QStringList meters;
    for (const QString& number : numbers) {
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        QSqlQuery q = db.query(QStringLiteral("select distinct SBBH from %1 where %2").arg(period.items(), cond), b);
        while (q.next())
            if (!q.value(0).isNull())
                meters << q.value(0).toString();
    }
    return meters;
}

void receive(Db& db, const CollectionPeriod& period, qint64 rid, const QString& number, const ReceiptInput& in,
             const QDate& today, Entry entry, const CollectionStatesAtStart& start, ReceiptResult& result)
{
    db.exec(QStringLiteral("update %1 set HDRQ = :d, HDBZ = 1, HDLRY = :o, ZRYH = :z, SXF = :f where rid = :r").arg(period.documents()),
            {{":d", db.dateValue(in.receiptDate)}, {":o", in.operatorName}, {":z", in.receivingBank}, {":f", in.handlingFee}, {":r", rid}});
    Binds b;
    const QString cond = itemsOfDocumentCondition(number, b);
    QSqlQuery q = db.query(QStringLiteral("select rid, SBBH, SKFS, WYDH from %1 where %2 order by rid").arg(period.items(), cond), b);
    struct Item { qint64 rid; QString meter; QVariant skfs; QString number; };
    std::vector<Item> items;
    while (q.next())
        items.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2), q.value(3).toString()});
    q.finish();
    for (const Item& it : items) {
        // The single entry marks the bill row before the item, the marked entry after; both
        // end the same inside one transaction.
        if (entry == Entry::Single)
            markBillRow(db, period, it.number, it.meter, it.skfs, in, today, entry, start, result);
        db.exec(QStringLiteral("update %1 set HDRQ = :d, HDBZ = 1, ZRYH = :z where rid = :r").arg(period.items()),
                {{":d", db.dateValue(in.receiptDate)}, {":z", in.receivingBank}, {":r", it.rid}});
        if (entry == Entry::Marked)
            markBillRow(db, period, it.number, it.meter, it.skfs, in, today, entry, start, result);
    }
}

void checkInput(const ReceiptInput& in)
{
    if (in.receivingBank.trimmed().isEmpty())
        throw UserError(QString::fromUtf8(kNoReceivingBank));
}

} // namespace

ReceiptResult ReceiveDocument(Db& db, const CollectionPeriod& period, qint64 documentRid, const ReceiptInput& input,
                              const QDate& today)
{
    checkInput(input);
    ReceiptResult result;
    Transaction tx(db);
    lockCollectionTables(db, period);
    QSqlQuery q = db.query(QStringLiteral("select WYDH, HDRQ from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}});
    if (!q.next())
        return result;
    const QString number = q.value(0).toString();
    if (!q.value(1).isNull())
        throw UserError(QString::fromUtf8(kAlreadyReceived));
    q.finish();
    CollectionStatesAtStart start;
    start.take(db, metersOfDocuments(db, period, {number}));
    receive(db, period, documentRid, number, input, today, Entry::Single, start, result);
    db.exec(QStringLiteral("update %1 set sele = '0' where HDRQ is null and sele = '1'").arg(period.documents()));
    tx.commit();
    result.documents = 1;
    return result;
}

ReceiptResult ReceiveMarkedDocuments(Db& db, const CollectionPeriod& period, const ReceiptInput& input, const QDate& today)
{
    ReceiptResult result;
    checkInput(input);
    Transaction tx(db);
    lockCollectionTables(db, period);
    QSqlQuery q = db.query(QStringLiteral("select rid, WYDH from %1 where HDRQ is null and sele = '1' order by rid").arg(period.documents()));
    std::vector<std::pair<qint64, QString>> docs;
    while (q.next())
        docs.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    q.finish();
    QStringList numbers;
    for (const auto& doc : docs)
        numbers << doc.second;
    CollectionStatesAtStart start;
    start.take(db, metersOfDocuments(db, period, numbers));
    for (const auto& [rid, number] : docs)
        receive(db, period, rid, number, input, today, Entry::Marked, start, result);
    db.exec(QStringLiteral("update %1 set sele = '0' where sele = '1'").arg(period.documents()));
    tx.commit();
    result.documents = int(docs.size());
    return result;
}

void clearDocumentMarks(Db& db, const CollectionPeriod& period, bool unreturnedOnly)
{
    db.exec(QStringLiteral("update %1 set sele = '0' where sele = '1'%2")
                .arg(period.documents(), unreturnedOnly ? QStringLiteral(" and HDRQ is null") : QString()));
}

void UndoReceipt(Db& db, const CollectionPeriod& period, qint64 documentRid)
{
    Transaction tx(db);
    lockCollectionTables(db, period);
    const QString number =
        db.scalar(QStringLiteral("select WYDH from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}}).toString();
    if (number.isEmpty())
        return;
    db.exec(QStringLiteral("update %1 set HDRQ = null where rid = :r").arg(period.documents()), {{":r", documentRid}});
    Binds b;
    const QString cond = itemsOfDocumentCondition(number, b);
    db.exec(QStringLiteral("update %1 set HDRQ = null, HDBZ = 0, ZRYH = null where %2").arg(period.items(), cond), b);
    tx.commit();
}

QString toggleDocumentMark(Db& db, const CollectionPeriod& period, qint64 documentRid)
{
    db.exec(QStringLiteral("update %1 set sele = case when sele = '1' then '0' else '1' end where rid = :r").arg(period.documents()),
            {{":r", documentRid}});
    return db.scalar(QStringLiteral("select sele from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}}).toString();
}

QStringList receivingBankCodes(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select zryh from bankcode group by zryh order by zryh nulls first"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

std::optional<BankAccount> receivingBankAccount(Db& db, const QString& receivingCode)
{
    QSqlQuery q = db.query(QStringLiteral("select BANKNAME, ZRZH from BANKCODE where ZRYH = :z order by rid limit 1"),
                           {{":z", receivingCode}});
    if (!q.next())
        return std::nullopt;
    return BankAccount{q.value(0).toString(), q.value(1).toString()};
}

} // namespace ravik
