#include "collection/collection_editing.h"

#include "core/db/db.h"
#include "core/text/number_format.h"

#include <QSqlQuery>

namespace ravik {

Money amountOf(const QString& text)
{
    const auto m = Money::parse(text, Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("“%1”不是有效的数字").arg(text));
    return *m;
}

QString recalcDocumentAmount(const QStringList& nineAmounts)
{
    Money sum;
    for (const QString& t : nineAmounts)
        sum += amountOf(t);
    return sum.formatPlain();
}

QStringList bankNamesByCode(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select BANKNAME from BANKCODE order by CODE nulls first, rid"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QString bankNameOf(Db& db, const QString& code, bool showCode)
{
    const QVariant name = db.scalar(QStringLiteral("select BANKNAME from BANKCODE where CODE = :c order by rid limit 1"), {{":c", code}});
    if (name.isValid() && !name.isNull())
        return name.toString();
    return showCode ? code : QString();
}

QStringList receivingBankNames(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select ZRYH from BANKCODE group by ZRYH order by ZRYH nulls first"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    q.finish();
    QStringList names;
    for (const QString& c : codes)
        if (const QString n = bankNameOf(db, c, false); !n.isEmpty())
            names << n;
    return names;
}

namespace {
std::optional<QString> codeOfName(Db& db, const QString& name)
{
    QSqlQuery q = db.query(QStringLiteral("select CODE from BANKCODE where BANKNAME = :n order by rid limit 1"), {{":n", name}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}
} // namespace

void saveCollectionDocument(Db& db, const CollectionPeriod& period, qint64 rid, const DocumentEdit& e)
{
    // Every number first: nothing is stored when one is not a number.
    const int count = int(amountOf(e.count).roundedTo(0, Rounding::TowardZero).raw() / Money::kScale);
    const QList<std::pair<const char*, Money>> amounts = {
        {"SSJE", amountOf(e.amount)},      {"SSSL", amountOf(e.volume)},          {"BYSF", amountOf(e.water)},
        {"ZNJ", amountOf(e.waterLateFee)}, {"WSCLF", amountOf(e.sewage)},         {"WSCZNJ", amountOf(e.sewageLateFee)},
        {"WSF", amountOf(e.sanitation)},   {"WSZNJ", amountOf(e.sanitationLateFee)}, {"AQF", amountOf(e.security)},
        {"AQZNJ", amountOf(e.securityLateFee)}, {"CZF", amountOf(e.removal)}};
    Transaction tx(db);
    QStringList sets = {"KHQC = :KHQC", "YHZH = :YHZH", "WYDH = :WYDH", "DZZS = :DZZS"};
    Binds b{{":KHQC", e.holder}, {":YHZH", e.account}, {":WYDH", e.number}, {":DZZS", count}, {":r", rid}};
    if (const auto code = codeOfName(db, e.payerBankName)) {
        sets << "KHYH = :KHYH";
        b.insert(":KHYH", *code);
    }
    if (const auto code = codeOfName(db, e.receivingBankName)) {
        sets << "ZRYH = :ZRYH";
        b.insert(":ZRYH", *code);
    }
    for (const auto& [col, value] : amounts) {
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(col));
        b.insert(QLatin1Char(':') + QLatin1String(col), value.toDouble());
    }
    db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.documents(), sets.join(',')), b);
    tx.commit();
}

ItemListTotals itemListTotals(Db& db, const CollectionPeriod& period, const QString& document, bool markedOnly)
{
    Binds b;
    const QString cond = itemsOfDocumentCondition(document, b);
    QSqlQuery q = db.query(QStringLiteral("select count(*), sum(SSJE), sum(SSSL), sum(BYSF), sum(WSCLF), sum(WSF), sum(AQF) from %1 "
                                          "where %2%3")
                               .arg(period.items(), cond, markedOnly ? QStringLiteral(" and SELE = '1'") : QString()),
                           b);
    ItemListTotals t;
    if (q.next()) {
        auto plain = [&](int i) { return q.value(i).isNull() ? QString() : formatPlain(q.value(i).toDouble()); };
        t.count = q.value(0).isNull() ? QString() : QString::number(q.value(0).toLongLong());
        t.amount = plain(1);
        t.volume = plain(2);
        t.water = plain(3);
        t.sewage = plain(4);
        t.sanitation = plain(5);
        t.security = plain(6);
    }
    return t;
}

void deleteCollectionItem(Db& db, const CollectionPeriod& period, qint64 itemRid)
{
    db.exec(QStringLiteral("delete from %1 where rid = :r").arg(period.items()), {{":r", itemRid}});
}

void repriceItem(Db& db, const QString& typeName, ItemBoxes& boxes)
{
    QSqlQuery q = db.query(QStringLiteral("select SFDJ, WSCLFL, AQFL from YSXZK where SZHY = :n order by rid limit 1"), {{":n", typeName}});
    if (!q.next())
        return;
    if (!q.value(0).isNull())
        boxes["SFDJ"] = format00(q.value(0).toDouble());
    if (!q.value(1).isNull()) {
        const Money rate = Money::fromDouble(q.value(1).toDouble(), Rounding::HalfAwayFromZero);
        boxes["WSCLF"] = rate.times(amountOf(boxes.value("SSSL")), Rounding::HalfAwayFromZero).format00();
    }
    // The type's flat monthly fee is the security fee.
    boxes["AQF"] = q.value(2).isNull() ? QStringLiteral("0.00") : format00(q.value(2).toDouble());
}

void recalcInvoiceLine(ItemBoxes& boxes)
{
    const Money water = amountOf(boxes.value("SSSL")).times(amountOf(boxes.value("SFDJ")), Rounding::HalfAwayFromZero);
    boxes["BYSF"] = water.format00();
    Money sum = amountOf(boxes["BYSF"]);
    for (const char* c : {"XFJE", "ZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "CZF"})
        sum += amountOf(boxes.value(QLatin1String(c)));
    boxes["SSJE"] = sum.format00();
}

void saveCollectionItem(Db& db, const CollectionPeriod& period, qint64 itemRid, ItemBoxes boxes)
{
    recalcInvoiceLine(boxes);
    static const char* const numbers[] = {"SYXD", "BYXD", "HBSL", "QFSL", "SSSL", "SFDJ", "BYYS", "XFJE", "XFSL", "BYSF", "SSJE",
                                          "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "CZF", "ZNJ"};
    QStringList sets;
    Binds b{{":r", itemRid}};
    for (const char* c : numbers) {
        const QString col = QLatin1String(c);
        // The price is kept as shown, to two decimals.
        const Money v = col == QLatin1String("SFDJ") ? amountOf(boxes.value(col)).roundedTo(2, Rounding::HalfAwayFromZero)
                                                     : amountOf(boxes.value(col));
        sets << QStringLiteral("%1 = :%1").arg(col);
        b.insert(QLatin1Char(':') + col, v.toDouble());
    }
    for (const char* c : {"YHMC", "YHDZ", "KHQC", "YHZH", "WYDH"}) {
        const QString col = QLatin1String(c);
        sets << QStringLiteral("%1 = :%1").arg(col);
        b.insert(QLatin1Char(':') + col, boxes.value(col));
    }
    Transaction tx(db);
    const QVariant type =
        db.scalar(QStringLiteral("select YSXZ from YSXZK where SZHY = :n order by rid limit 1"), {{":n", boxes.value("YSXZ_NAME")}});
    if (type.isValid() && !type.isNull()) {
        sets << QStringLiteral("YSXZ = :YSXZ");
        b.insert(":YSXZ", type.toString());
    }
    db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.items(), sets.join(',')), b);
    tx.commit();
}

} // namespace ravik
