#include "collection/collection_split.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/util/user_error.h"

#include <QSqlQuery>
#include <vector>

namespace ravik {

const char* const kSplitReceivedRefusal = "该委邮单已经回单，不能拆单！";

namespace {

// The columns a split moves from one document to the other.
const QStringList& splitColumns()
{
    static const QStringList c = {"FJF", "WSCLF", "AQF", "BYSF", "SSJE", "ZNJ", "WSF", "WSZNJ",
                                  "SSSL", "WSQF", "CZF", "AQQF", "AQZNJ", "WSCQF", "WSCZNJ"};
    return c;
}

Money money(const QVariant& v) { return v.isNull() ? Money() : Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero); }

} // namespace

QString documentItemsQuery(const CollectionPeriod& period, const QString& document, Binds& binds)
{
    return QStringLiteral("select * from %1 where %2 order by rid").arg(period.items(), itemsOfDocumentCondition(document, binds));
}

QString toggleItemPick(Db& db, const CollectionPeriod& period, qint64 itemRid)
{
    db.exec(QStringLiteral("update %1 set SELE = case when SELE = '1' then '0' else '1' end where rid = :r").arg(period.items()),
            {{":r", itemRid}});
    return db.scalar(QStringLiteral("select SELE from %1 where rid = :r").arg(period.items()), {{":r", itemRid}}).toString();
}

ItemPickTotals itemPickTotals(Db& db, const CollectionPeriod& period, const QString& document)
{
    Binds b;
    const QString cond = itemsOfDocumentCondition(document, b);
    QSqlQuery q = db.query(
        QStringLiteral("select count(*), sum(SSSL), sum(SSJE) from %1 where SELE = '1' and %2").arg(period.items(), cond), b);
    ItemPickTotals t;
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        if (!q.value(1).isNull())
            t.volume = formatPlain(q.value(1).toDouble());
        if (!q.value(2).isNull())
            t.amount = format00(q.value(2).toDouble());
    }
    return t;
}

SplitResult SplitCollectionDocument(Db& db, const QString& departmentCode, const CollectionPeriod& period,
                                    qint64 documentRid)
{
    Transaction tx(db);
    lockCollectionTables(db, period);
    QSqlQuery doc = db.query(QStringLiteral("select WYDH, DZZS, KHQC, KHYH, YHZH, ZRYH, WYRQ, %1, HDRQ from %2 where rid = :r")
                                 .arg(splitColumns().join(','), period.documents()),
                             {{":r", documentRid}});
    if (!doc.next())
        return {};
    // The screen listed it as still out; one received meanwhile would put received items on a
    // new document that the screen lists as unreturned.
    if (!doc.value(7 + int(splitColumns().size())).isNull())
        throw UserError(QString::fromUtf8(kSplitReceivedRefusal));
    const QString oldNumber = doc.value(0).toString();
    const QVariant dzzs = doc.value(1);
    const QVariantList copied = {doc.value(2), doc.value(3), doc.value(4), doc.value(5), doc.value(6)};
    QVariantList current;
    for (int i = 0; i < splitColumns().size(); ++i)
        current << doc.value(7 + i);
    doc.finish();

    Binds b;
    const QString cond = itemsOfDocumentCondition(oldNumber, b);
    QStringList sums;
    for (const QString& c : splitColumns())
        sums << QStringLiteral("sum(%1)").arg(c);
    QSqlQuery picked = db.query(QStringLiteral("select rid, WYDH, SBBH from %1 where SELE = '1' and %2 order by rid").arg(period.items(), cond), b);
    std::vector<qint64> items;
    std::vector<std::pair<QString, QString>> numbers; // item number, meter
    while (picked.next()) {
        items.push_back(picked.value(0).toLongLong());
        numbers.emplace_back(picked.value(1).toString().trimmed(), picked.value(2).toString().trimmed());
    }
    picked.finish();
    if (items.empty())
        return {};
    // An item carried from last month's document, or on to next month's, stands in both months'
    // tables under one number: moved in one table only, its bill would be on two documents out.
    QStringList carried;
    for (const CollectionPeriod& other : {period.previous(), CollectionPeriod::ofDay(period.end)}) {
        for (const auto& [item, meter] : numbers)
            if (db.scalar(QStringLiteral("select count(*) from %1 where WYDH = :w and SBBH = :m and SFRQ >= :f").arg(other.items()),
                          {{":w", item}, {":m", meter}, {":f", db.dateValue(period.start.addMonths(-3))}})
                    .toInt()
                > 0)
                carried << item;
    }
    if (!carried.isEmpty())
        throw UserError(QStringLiteral("%1是上月转来或已转入下月的托收项，不能拆出！请取消选择后再拆单。").arg(carried.join(QStringLiteral("、"))));
    QSqlQuery totals = db.query(QStringLiteral("select %1 from %2 where SELE = '1' and %3").arg(sums.join(','), period.items(), cond), b);
    totals.next();
    std::vector<Money> moved;
    for (int i = 0; i < splitColumns().size(); ++i)
        moved.push_back(money(totals.value(i)));
    totals.finish();

    const QString number = takeCollectionDocumentNumber(db, departmentCode);
    int n = 1;
    for (qint64 rid : items)
        db.exec(QStringLiteral("update %1 set WYDH = :w, SELE = '0' where rid = :r").arg(period.items()),
                {{":w", collectionItemNumber(number, n++)}, {":r", rid}});

    const int count = int(items.size());
    QStringList sets = {QStringLiteral("DZZS = :dzzs")};
    Binds ob{{":r", documentRid}, {":dzzs", dzzs.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(dzzs.toInt() - count)}};
    for (int i = 0; i < splitColumns().size(); ++i) {
        const QString c = splitColumns()[i];
        sets << QStringLiteral("%1 = :%1").arg(c);
        // A column never filled stays empty.
        ob.insert(QLatin1Char(':') + c, current[i].isNull() ? QVariant(QMetaType(QMetaType::Double))
                                                            : QVariant((money(current[i]) - moved[i]).toDouble()));
    }
    db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.documents(), sets.join(',')), ob);

    QStringList cols = {"WYDH", "DZZS", "KHQC", "KHYH", "YHZH", "ZRYH", "WYRQ", "XFQF", "xfsl", "xfje"};
    Binds nb{{":WYDH", number}, {":DZZS", count},     {":KHQC", copied[0]}, {":KHYH", copied[1]}, {":YHZH", copied[2]},
             {":ZRYH", copied[3]}, {":WYRQ", copied[4]}, {":XFQF", 0.0},       {":xfsl", 0.0},       {":xfje", 0.0}};
    if (!copied[4].isNull())
        nb.insert(":WYRQ", db.dateTimeValue(Db::toDateTime(copied[4])));
    for (int i = 0; i < splitColumns().size(); ++i) {
        cols << splitColumns()[i];
        nb.insert(QLatin1Char(':') + splitColumns()[i], moved[i].toDouble());
    }
    QStringList holders;
    for (const QString& c : cols)
        holders << QLatin1Char(':') + c;
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(period.documents(), cols.join(','), holders.join(',')), nb);
    tx.commit();
    return {number, count};
}

} // namespace ravik
