/*
 * Composes the document lists of the receipt and query screens, totals documents for the status
 * bars, finds a document whose amount disagrees with its items, and deletes a document. The list
 * functions return a statement's parts rather than rows, and the consistency check reuses the same
 * source, condition, binds and order to search a list in its own sequence. Date ranges include
 * their first day and exclude their last bound. Deletion is the one operation here that writes,
 * and it does so in a single transaction.
 */
#include "collection/collection_lists.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/db/like.h"
#include "core/platform/clock.h"
#include "core/text/number_format.h"
#include "core/ui/query_table.h"

#include <QSqlQuery>

namespace ravik {

const char* const kDeleteReceivedRefusal = "该委邮单已经回单，不能删除！";
const char* const kDocumentHoldsBillsAloneRefusal = "委邮发票%1的欠费已不在收费记录中，或已转入另一个月的委邮单，不能删除！";

QDate loginMonthStart()
{
    // A valid MonthStart is returned as it stands, not moved to the first of its month; an empty
    // or unreadable one falls through to the clock.
    const QDate d = QDate::fromString(appContext().MonthStart, QStringLiteral("yyyy-M-d"));
    if (d.isValid())
        return d;
    const QDate today = Clock::instance().today();
    return QDate(today.year(), today.month(), 1);
}

PagedListQuery receiptScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart)
{
    // For a month starting 1 May in a common year this covers 31 January up to but not including 1
    // June.
    return pagedList(QStringLiteral("*"), period.documents(), QStringLiteral("WYRQ >= :a and WYRQ < :b and HDRQ is null"),
                     {{":a", db.dateValue(monthStart.addDays(-90))}, {":b", db.dateValue(monthStart.addMonths(1))}}, QStringLiteral("WYDH"));
}

PagedListQuery receiptScreenPeriodList(Db& db, const CollectionPeriod& period)
{
    // The day period.end itself is left out.
    return pagedList(QStringLiteral("*"), period.documents(), QStringLiteral("HDRQ is null and WYRQ >= :a and WYRQ < :b"),
                     {{":a", db.dateValue(period.start.addDays(-30))}, {":b", db.dateValue(period.end)}}, QStringLiteral("WYRQ"));
}

PagedListQuery documentSearch(const CollectionPeriod& period, const QString& text)
{
    // One bind serves all four columns, and lower() on both sides makes the match ignore case.
    // There is no date or receipt condition, so the search covers the whole documents table of the
    // period.
    const QString t = QLatin1Char('%') + likeText(text) + QLatin1Char('%');
    return pagedList(QStringLiteral("*"), period.documents(),
                     QStringLiteral("lower(KHQC) like lower(:t) escape '\\' or lower(KHYH) like lower(:t) escape '\\' "
                                    "or lower(YHZH) like lower(:t) escape '\\' or lower(WYDH) like lower(:t) escape '\\'"),
                     {{":t", t}});
}

PagedListQuery receiptScreenAmountFilter(Db& db, const CollectionPeriod& period, const QDate& monthStart, Money from, Money to)
{
    // Both amounts are inclusive, unlike the end date. A document whose SSJE is Null matches no
    // range.
    return pagedList(QStringLiteral("*"), period.documents(), QStringLiteral("HDRQ is null and WYRQ >= :a and WYRQ < :b and SSJE >= :f and SSJE <= :t"),
                     {{":a", db.dateValue(monthStart)}, {":b", db.dateValue(monthStart.addMonths(1))}, {":f", from.toDouble()},
                      {":t", to.toDouble()}},
                     QStringLiteral("WYDH"));
}

PagedListQuery queryScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart)
{
    return pagedList(QStringLiteral("*"), period.documents(), QStringLiteral("WYRQ >= :a and WYRQ < :b"),
                     {{":a", db.dateValue(monthStart.addDays(-30))}, {":b", db.dateValue(monthStart.addMonths(1))}}, QStringLiteral("HDRQ"));
}

PagedListQuery queryScreenPeriodList(Db& db, const CollectionPeriod& period, bool byNumber)
{
    return pagedList(QStringLiteral("*"), period.documents(), QStringLiteral("WYRQ >= :a and WYRQ < :b"),
                     {{":a", db.dateValue(period.start)}, {":b", db.dateValue(period.end)}},
                     byNumber ? QStringLiteral("WYDH") : QStringLiteral("HDRQ"));
}

PagedListQuery queryScreenAmountFilter(Db& db, const CollectionPeriod& period, Money from, Money to)
{
    return pagedList(QStringLiteral("*"), period.documents(),
                     QStringLiteral("HDRQ is not null and WYRQ >= :a and WYRQ < :b and SSJE >= :f and SSJE <= :t"),
                     {{":a", db.dateValue(period.start)}, {":b", db.dateValue(period.end)}, {":f", from.toDouble()}, {":t", to.toDouble()}},
                     QStringLiteral("WYDH"));
}

ListQuery documentAndAccountItems(const CollectionPeriod& period, const QString& document, const QString& account)
{
    ListQuery q;
    // The condition puts its own parameters into q.binds, and :acct joins them. An item that
    // matches both by document and by account still comes out once, because it is one scan with an
    // "or".
    const QString cond = itemsOfDocumentCondition(document, q.binds);
    q.binds.insert(":acct", account);
    q.sql = QStringLiteral("select * from %1 where %2 or YHZH = :acct order by rid").arg(period.items(), cond);
    return q;
}

namespace {
Totals totals(Db& db, const QString& sql, const Binds& b)
{
    Totals t;
    QSqlQuery q = db.query(sql, b);
    // Over no rows count(*) is 0 but sum() is Null, so the count shows "0" while the amount stays
    // empty.
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        if (!q.value(1).isNull())
            t.amount = format00(q.value(1).toDouble()); // money reads with cents wherever it shows
    }
    return t;
}
} // namespace

Totals markedDocumentTotals(Db& db, const CollectionPeriod& period)
{
    return totals(db, QStringLiteral("select count(*), sum(SSJE) from %1 where SELE = '1' and WYRQ >= :a and WYRQ < :b").arg(period.documents()),
                  {{":a", db.dateValue(period.start)}, {":b", db.dateValue(period.end)}});
}

Totals unreturnedDocumentTotals(Db& db, const CollectionPeriod& period)
{
    return totals(db, QStringLiteral("select count(*), sum(SSJE) from %1 where HDRQ is null and WYRQ >= :a and WYRQ < :b").arg(period.documents()),
                  {{":a", db.dateValue(period.start)}, {":b", db.dateValue(period.end)}});
}

namespace {

// Where a row of a list in its order (its column nulls first, then rid) stands against the row
// `rid`: the rows from it on, or the rows before it; empty when that row is gone.
std::optional<QString> listBound(Db& db, const PagedListQuery& list, qint64 rid, bool before, Binds& binds)
{
    // Without an order column the list runs by rid alone. The lookup proves only that the row
    // still exists in the table, not that it meets the list's condition.
    if (list.orderBy.isEmpty()) {
        if (!db.scalar(QStringLiteral("select rid from %1 where rid = :boundrid").arg(list.from), {{":boundrid", rid}}).isValid())
            return std::nullopt;
        binds.insert(QStringLiteral(":boundrid"), rid);
        return before ? QStringLiteral("rid < :boundrid") : QStringLiteral("rid >= :boundrid");
    }
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2 where rid = :boundrid").arg(list.orderBy, list.from), {{":boundrid", rid}});
    if (!q.next())
        return std::nullopt;
    const QVariant at = q.value(0);
    q.finish();
    binds.insert(QStringLiteral(":boundrid"), rid);
    const QString& o = list.orderBy;
    // A comparison with Null is never true in SQL, so this position needs its own tests. For a
    // Null row with rid 7, the rows before it are the Null rows with a smaller rid; from it on
    // come the other Null rows and every row with a value.
    if (at.isNull()) // nulls come first
        return before ? QStringLiteral("(%1 is null and rid < :boundrid)").arg(o)
                      : QStringLiteral("(%1 is not null or rid >= :boundrid)").arg(o);
    // The pair compares the column first and rid on ties. Null rows precede any value, so "before"
    // adds them by name, while ">=" drops them by itself.
    binds.insert(QStringLiteral(":boundat"), at);
    return before ? QStringLiteral("(%1 is null or (%1, rid) < (:boundat, :boundrid))").arg(o)
                  : QStringLiteral("(%1, rid) >= (:boundat, :boundrid)").arg(o);
}

} // namespace

std::optional<InconsistentDocument> firstInconsistentDocument(Db& db, const CollectionPeriod& period, const PagedListQuery& list,
                                                              qint64 fromRid)
{
    // A copy, because listBound adds its own parameters.
    Binds binds = list.binds;
    QString from = QStringLiteral("1=1");
    // When the starting row is gone, "1=1" stays and the check begins at the first document.
    if (fromRid > 0)
        from = listBound(db, list, fromRid, false, binds).value_or(from);
    // An item's number is its document's number, "(" and its sequence (collectionItemNumber):
    // trimming the sequence and ")" off the right leaves the document's number and "(", the
    // items of one document as itemsOfDocumentCondition finds them. The sums meet the documents
    // through the index on their number.
    const QString order = list.orderBy.isEmpty() ? QString() : list.orderBy + QStringLiteral(" nulls first, ");
    // An item "1024(12)" trims to "1024(" and is summed under document "1024"; a number without
    // "(" is filtered out. The subquery s exposes only doc and total, so the unqualified column
    // names in the list's condition and bound resolve to d. The order text ends in a comma because
    // d.rid follows it directly.
    QSqlQuery q = db.query(
        QStringLiteral("select d.rid, d.WYDH, d.SSJE, s.total from (select substr(k, 1, length(k) - 1) as doc, sum(SSJE) as total "
                       "from (select rtrim(WYDH, '0123456789)') as k, SSJE from %2) i where substr(k, length(k), 1) = '(' group by k) s "
                       "join %1 d on d.WYDH = s.doc "
                       "where (%3) and %4 and s.total is not null and (d.SSJE is null or d.SSJE <> s.total) order by %5d.rid")
            .arg(list.from, period.items(), list.where, from, order),
        binds);
    while (q.next()) {
        // 125.5 against 125.5000001 differs in the database, yet both read "125.50" and pass. A
        // Null amount reads as 0 here, so it agrees with items that sum to 0.00.
        if (format00(q.value(2).toDouble()) == format00(q.value(3).toDouble()))
            continue; // a difference below a cent
        InconsistentDocument bad{q.value(0).toLongLong(), q.value(1).toString(), -1};
        q.finish();
        // Starts again from the list's own binds, since `binds` may already hold :boundrid for the
        // starting row.
        Binds b = list.binds;
        const std::optional<QString> before = listBound(db, list, bad.rid, true, b);
        // The number of rows ahead is the zero-based row: three before it give row 3. If the
        // document vanished in between, row stays -1.
        if (before)
            bad.row = int(db.scalar(QStringLiteral("select count(*) from %1 where (%2) and %3").arg(list.from, list.where, *before), b).toLongLong());
        return bad;
    }
    return std::nullopt;
}

QList<QStringList> receiptItemSheet(Db& db, const CollectionPeriod& period, const QList<qint64>& items)
{
    // Entries must keep the order of the select below, since values and prefixes are paired by
    // position.
    static const struct {
        const char* field;
        const char* prefix;
    } columns[] = {{"SBBH", "表号："}, {"YHMC", ""}, {"YHDZ", ""}, {"BYXD", ""}, {"SYXD", ""}, {"BYYS", ""}, {"SSSL", ""}, {"YHZH", "账号："}};
    QList<QStringList> sheet;
    for (qint64 rid : items) {
        QSqlQuery q = db.query(QStringLiteral("select SBBH, YHMC, YHDZ, BYXD, SYXD, BYYS, SSSL, YHZH from %1 where rid = :r").arg(period.items()),
                               {{":r", rid}});
        // An item deleted since it was listed is dropped, so the sheet can have fewer rows than
        // `items`.
        if (!q.next())
            continue;
        QStringList cells;
        for (int i = 0; i < 8; ++i) {
            // A Null reading reads as 0 through one driver and as nothing through the other; a
            // volume is written without the noise of a stored double.
            const QString v = q.value(i).isNull() ? QString() : displayText(q.value(i));
            // Only the first two columns lose their prefix when empty; an empty YHZH still gives
            // "账号：" alone.
            const bool skip = v.isEmpty() && i < 2;
            cells << (skip ? QString() : QString::fromUtf8(columns[i].prefix) + v);
        }
        sheet << cells;
    }
    return sheet;
}

void deleteCollectionDocument(Db& db, const CollectionPeriod& period, qint64 documentRid)
{
    Transaction tx(db);
    // Locked before the document is read, so that the receipt check and the deletes work on the
    // same state.
    lockCollectionTables(db, period);
    QSqlQuery doc = db.query(QStringLiteral("select WYDH, HDRQ from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}});
    // A document already gone is no error; nothing has been written at this point.
    if (!doc.next())
        return;
    // The screen lists documents still out; one received meanwhile keeps its receipt.
    if (!doc.value(1).isNull())
        throw UserError(QString::fromUtf8(kDeleteReceivedRefusal));
    const QString number = doc.value(0).toString();
    doc.finish();
    // With an empty number the item step is skipped and only the document's own row is deleted.
    if (!number.isEmpty()) {
        // The bills it held go back to unpaid unless another document still collects them.
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        // Items go before the document, so a refusal thrown here leaves before the document row is
        // touched and before the commit.
        deleteItemsReleasingBills(db, period, cond, b, QString::fromUtf8(kDocumentHoldsBillsAloneRefusal));
    }
    db.exec(QStringLiteral("delete from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}});
    tx.commit();
}

} // namespace ravik
