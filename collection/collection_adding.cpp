/*
 * Finds and marks collection bill rows, then turns the marked rows of one account into a document.
 * The mark is the column SELE in sf, not a list in memory, so the search, the toggle, the totals
 * and AddCollection meet only through the database. Marks are cleared in bulk at opening and row
 * by row as AddCollection places them. The totals count marks across accounts, while AddCollection
 * takes only the due rows of one.
 */
#include "collection/collection_adding.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/db/like.h"
#include "core/text/gbk.h"
#include "core/text/number_format.h"

#include <QSqlQuery>
#include <vector>

namespace ravik {

const char* const kNothingPickedRefusal = "没有选定该账号的托收用户！";

namespace {
// The parentheses are needed: the search appends further conditions with "and", which would
// otherwise bind to skfs=4 alone.
const char* const kCollectionRows = "(skfs=3 or skfs=4)";
} // namespace

QString collectionBillListQuery() { return QStringLiteral("select * from sf where skfs=3 or skfs=4 order by rid"); }

BillSearch collectionBillSearch(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QString base = QStringLiteral("select * from sf where %1 and ").arg(QLatin1String(kCollectionRows));
    bool isNumber = false;
    const int route = text.toInt(&isNumber);
    // Only the plain spelling counts as a route: "7" searches XLBH, while "07", "+7" and "15" go
    // on as text.
    if (isNumber && route >= 1 && route <= 14 && text == QString::number(route))
        return {base + QStringLiteral("XLBH = :r order by WJBH nulls first, rid"), {{":r", route}}};
    // The outer percent signs are added after likeText has treated the typed text, so they remain
    // wildcards.
    const QString contains = QLatin1Char('%') + likeText(text) + QLatin1Char('%');
    const int bytes = gbkLength(text);
    // Length is in GBK bytes, so "000106" and a text of three Chinese characters both land here;
    // that is why YHMC and YHDZ are searched beside SBBH.
    if (bytes == 6)
        return {base + QStringLiteral("(lower(SBBH) like lower(:c) escape '\\' or lower(YHMC) like lower(:c) escape '\\' "
                                      "or lower(YHDZ) like lower(:c) escape '\\') order by WJBH nulls first, rid"),
                {{":c", contains}}};
    if (bytes == 9)
        return {base + QStringLiteral("(lower(YHBH) like lower(:c) escape '\\' or lower(YHMC) like lower(:c) escape '\\' "
                                      "or lower(YHDZ) like lower(:c) escape '\\') order by WJBH nulls first, rid"),
                {{":c", contains}}};
    // Other lengths search YHBH by its beginning only (:b has no leading percent sign), and the
    // other columns anywhere in the value.
    return {base + QStringLiteral("(lower(YHMC) like lower(:c) escape '\\' or lower(YHDZ) like lower(:c) escape '\\' "
                                  "or lower(YHZH) like lower(:c) escape '\\' or lower(YHBH) like lower(:b) escape '\\') "
                                  "order by YHBH nulls first, rid"),
            {{":c", contains}, {":b", likeText(text) + QLatin1Char('%')}}};
}

void clearCollectionPicks(Db& db)
{
    db.exec(QStringLiteral("update sf set SELE = 0 where (skfs=3 or skfs=4) and SELE = 1"));
}

int toggleCollectionPick(Db& db, qint64 billRid)
{
    // The database flips the stored mark in one statement, so a stale mark on the screen is never
    // written back.
    db.exec(QStringLiteral("update sf set SELE = case when SELE = 1 then 0 else 1 end where rid = :r"), {{":r", billRid}});
    return db.scalar(QStringLiteral("select SELE from sf where rid = :r"), {{":r", billRid}}).toInt();
}

// Neither SSJE nor SFBZ is checked here, so the count may exceed the rows AddCollection will
// accept.
PickTotals collectionPickTotals(Db& db)
{
    PickTotals t;
    QSqlQuery q = db.query(QStringLiteral("select count(*) as sl1, sum(ssje) as sl2 from sf where sele = :b and (skfs=3 or skfs=4)"),
                           {{":b", 1}});
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        // With nothing picked the count is 0 but the sum is Null, and the amount keeps its default
        // "0.00".
        if (!q.value(1).isNull())
            t.amount = format00(q.value(1).toDouble());
    }
    return t;
}

QString leftOutText(const std::vector<LeftOutRow>& rows)
{
    QStringList lines;
    for (const LeftOutRow& r : rows)
        lines << QStringLiteral("水表%1已在未回单的委邮单%2上").arg(r.meter, r.document);
    return QStringLiteral("以下选定的用户已在未回单的委邮单上，没有再增加：\n") + lines.join(QLatin1Char('\n'));
}

AddedCollection AddCollection(Db& db, const QString& departmentCode, const CollectionPeriod& period,
                              const QString& account, const QDate& today)
{
    Transaction tx(db);
    // The month's bookkeeping also takes this lock before it locks bill rows. Keep that order: two
    // runs taking them in opposite orders could block each other.
    lockCollectionTables(db, period);
    // State 7 stays a candidate because the row's document may no longer be out; the lookup below
    // decides.
    const QString due = QStringLiteral("(skfs=3 or skfs=4) and yhzh = :z and ssje>0 and sele = 1 and (sfbz=0 or sfbz=7)");
    const Binds acct{{":z", account}};

    // The rows are taken under a lock; a second workstation adding the same rows waits and
    // then finds them no longer picked.
    QSqlQuery rowsQuery = db.query(QStringLiteral("select rid, KHQC, KHYH, SBBH, SFBZ from sf where ") + due
                                       + QStringLiteral(" order by skfs nulls first, rid") + db.dialect().rowLockSuffix(),
                                   acct);
    struct Row {
        qint64 rid;
        QVariant holder, bank;
        QString meter;
        int state;
    };
    std::vector<Row> picked;
    while (rowsQuery.next())
        picked.push_back({rowsQuery.value(0).toLongLong(), rowsQuery.value(1), rowsQuery.value(2),
                          rowsQuery.value(3).toString(), rowsQuery.value(4).toInt()});
    rowsQuery.finish();
    if (picked.empty())
        throw UserError(QString::fromUtf8(kNothingPickedRefusal));

    // A row in collection (7) that stands on a document still out, of any period, stays there.
    QStringList inCollection;
    for (const Row& r : picked)
        if (r.state == 7)
            inCollection << r.meter;
    // The lookup is skipped for an empty list, which the bookkeeping uses to ask about every
    // meter.
    const QHash<qint64, QString> onDocuments =
        inCollection.isEmpty() ? QHash<qint64, QString>() : billRowsOnUnreturnedDocuments(db, inCollection);
    AddedCollection added;
    PayerRows payer;
    std::vector<qint64> rids;
    for (const Row& r : picked) {
        // Matched by rid, not by meter, so another bill row of the same meter is not left out with
        // it.
        if (const auto on = onDocuments.constFind(r.rid); on != onDocuments.cend()) {
            added.leftOut.push_back({r.meter, *on});
            continue;
        }
        // Holder and bank come from the first row that is really carried, in the order of SKFS and
        // rid; a row left out never supplies them.
        if (payer.rows.empty()) {
            payer.holder = r.holder;
            payer.bank = r.bank;
        }
        payer.rows.emplace_back(r.rid, r.bank.toString());
        rids.push_back(r.rid);
    }
    if (payer.rows.empty())
        throw UserError(leftOutText(added.leftOut));

    // The document takes the sums of the bookkeeping except XFQF, which stays Null, over
    // exactly the rows it carries.
    QStringList sumColumns = documentSumColumns();
    sumColumns.removeAll(QStringLiteral("XFQF"));
    const BillSums sums = sumBillRows(db, rids, sumColumns);
    QList<std::pair<QString, QVariant>> values;
    for (const QString& c : sumColumns)
        values.append({c, sums.sums.value(c)});

    // Taken after the refusals above, so a refused run uses up no number.
    const QString number = takeCollectionDocumentNumber(db, departmentCode);
    insertCollectionDocument(db, period, number, sums.count, payer, account,
                             receivingBankOf(db, payer.bank.toString()), today, values);

    // Items count from 1 over the carried rows only: of three picked rows with the second left
    // out, the first and third become items 1 and 2.
    int n = 1;
    for (const auto& [rid, rowBank] : payer.rows) {
        insertItemFromBill(db, period, rid,
                           {collectionItemNumber(number, n++), receivingBankOf(db, rowBank), today, QStringLiteral("2")});
        // State and pick change together, and only for carried rows; a row left out keeps its
        // pick.
        db.exec(QStringLiteral("update sf set SFBZ = 7, SELE = 0 where rid = :r"), {{":r", rid}});
    }
    // The refusals are thrown before this point, so the document, its items and the row states are
    // saved together or not at all.
    tx.commit();
    added.number = number;
    added.items = int(payer.rows.size());
    return added;
}

} // namespace ravik
