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

QDate loginMonthStart()
{
    const QDate d = QDate::fromString(appContext().MonthStart, QStringLiteral("yyyy-M-d"));
    if (d.isValid())
        return d;
    const QDate today = Clock::instance().today();
    return QDate(today.year(), today.month(), 1);
}

ListQuery receiptScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart)
{
    return {QStringLiteral("select * from %1 where WYRQ >= :a and WYRQ < :b and HDRQ is null order by WYDH nulls first, rid")
                .arg(period.documents()),
            {{":a", db.dateValue(monthStart.addDays(-90))}, {":b", db.dateValue(monthStart.addMonths(1))}}};
}

ListQuery receiptScreenPeriodList(Db& db, const CollectionPeriod& period)
{
    return {QStringLiteral("select * from %1 where HDRQ is null and WYRQ >= :a and WYRQ < :b order by WYRQ nulls first, rid")
                .arg(period.documents()),
            {{":a", db.dateValue(period.start.addDays(-30))}, {":b", db.dateValue(period.end)}}};
}

PagedListQuery documentSearch(const CollectionPeriod& period, const QString& text)
{
    const QString t = QLatin1Char('%') + likeText(text) + QLatin1Char('%');
    return pagedList(QStringLiteral("*"), period.documents(),
                     QStringLiteral("lower(KHQC) like lower(:t) escape '\\' or lower(KHYH) like lower(:t) escape '\\' "
                                    "or lower(YHZH) like lower(:t) escape '\\' or lower(WYDH) like lower(:t) escape '\\'"),
                     {{":t", t}});
}

ListQuery receiptScreenAmountFilter(Db& db, const CollectionPeriod& period, const QDate& monthStart, Money from, Money to)
{
    return {QStringLiteral("select * from %1 where HDRQ is null and WYRQ >= :a and WYRQ < :b and SSJE >= :f and SSJE <= :t "
                           "order by WYDH nulls first, rid")
                .arg(period.documents()),
            {{":a", db.dateValue(monthStart)}, {":b", db.dateValue(monthStart.addMonths(1))}, {":f", from.toDouble()},
             {":t", to.toDouble()}}};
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

int firstInconsistentDocument(Db& db, const CollectionPeriod& period, const QList<qint64>& documents, int from)
{
    for (int i = std::max(0, from); i < documents.size(); ++i) {
        QSqlQuery d = db.query(QStringLiteral("select WYDH, SSJE from %1 where rid = :r").arg(period.documents()), {{":r", documents[i]}});
        if (!d.next())
            continue;
        const QString number = d.value(0).toString();
        const double amount = d.value(1).toDouble();
        d.finish();
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        const QVariant sum = db.scalar(QStringLiteral("select sum(SSJE) from %1 where %2").arg(period.items(), cond), b);
        if (!sum.isValid() || sum.isNull())
            continue;
        if (format00(amount) != format00(sum.toDouble()))
            return i;
    }
    return -1;
}

QList<QStringList> receiptItemSheet(Db& db, const CollectionPeriod& period, const QList<qint64>& items)
{
    static const struct {
        const char* field;
        const char* prefix;
    } columns[] = {{"SBBH", "表号："}, {"YHMC", ""}, {"YHDZ", ""}, {"BYXD", ""}, {"SYXD", ""}, {"BYYS", ""}, {"SSSL", ""}, {"YHZH", "账号："}};
    QList<QStringList> sheet;
    for (qint64 rid : items) {
        QSqlQuery q = db.query(QStringLiteral("select SBBH, YHMC, YHDZ, BYXD, SYXD, BYYS, SSSL, YHZH from %1 where rid = :r").arg(period.items()),
                               {{":r", rid}});
        if (!q.next())
            continue;
        QStringList cells;
        for (int i = 0; i < 8; ++i) {
            // A Null reading reads as 0 through one driver and as nothing through the other; a
            // volume is written without the noise of a stored double.
            const QString v = q.value(i).isNull() ? QString() : displayText(q.value(i));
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
    lockCollectionTables(db, period);
    QSqlQuery doc = db.query(QStringLiteral("select WYDH, HDRQ from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}});
    if (!doc.next())
        return;
    // The screen lists documents still out; one received meanwhile keeps its receipt.
    if (!doc.value(1).isNull())
        throw UserError(QString::fromUtf8(kDeleteReceivedRefusal));
    const QString number = doc.value(0).toString();
    doc.finish();
    if (!number.isEmpty()) {
        Binds b;
        const QString cond = itemsOfDocumentCondition(number, b);
        db.exec(QStringLiteral("delete from %1 where %2").arg(period.items(), cond), b);
    }
    db.exec(QStringLiteral("delete from %1 where rid = :r").arg(period.documents()), {{":r", documentRid}});
    tx.commit();
}

} // namespace ravik
