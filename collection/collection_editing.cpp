/*
 * Edits the documents and items of a collection period: saves changed fields, deletes a single
 * item, totals a document's items and does the price arithmetic behind the edit boxes. Numbers
 * arrive as box text, pass through amountOf into Money and are turned into doubles just before
 * they are bound to an update. The two save functions parse their numbers first, then open a
 * transaction, lock the period's tables, compare the stored row with the snapshot the editor
 * loaded, and write the columns whose text changed. Deleting an item takes the same lock, then
 * releases its bill and subtracts its amounts from the document in one transaction.
 */
#include "collection/collection_editing.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/text/number_format.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <vector>

namespace ravik {

// Text that does not parse raises a UserError quoting it, so callers can use the result without a
// check of their own.
Money amountOf(const QString& text)
{
    const auto m = Money::parse(text, Rounding::HalfAwayFromZero);
    if (!m)
        throw UserError(QStringLiteral("“%1”不是有效的数字").arg(text));
    return *m;
}

// The sum is kept in Money, so 0.10 and 0.20 give 0.30 with no binary drift. One bad text aborts
// the whole sum through amountOf.
QString recalcDocumentAmount(const QStringList& nineAmounts)
{
    Money sum;
    for (const QString& t : nineAmounts)
        sum += amountOf(t);
    return sum.formatPlain();
}

// The rid breaks ties between equal codes and keeps the order stable; a null name comes out as an
// empty entry.
QStringList bankNamesByCode(Db& db)
{
    QSqlQuery q = db.query(QStringLiteral("select BANKNAME from BANKCODE order by CODE nulls first, rid"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// A row whose name is null counts as not found. Then showCode decides between the bare code and an
// empty string. Of several rows with one code, the lowest rid wins.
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
    // The codes are read to the end and the query is released before bankNameOf runs a query for
    // each of them.
    q.finish();
    QStringList names;
    // A code with no name in BANKCODE is dropped from the list, as showCode is false here.
    for (const QString& c : codes)
        if (const QString n = bankNameOf(db, c, false); !n.isEmpty())
            names << n;
    return names;
}

namespace {
// nullopt means no bank has this name, and the caller then leaves the stored code alone. When two
// codes share a name, the one with the lowest rid is returned.
std::optional<QString> codeOfName(Db& db, const QString& name)
{
    QSqlQuery q = db.query(QStringLiteral("select CODE from BANKCODE where BANKNAME = :n order by rid limit 1"), {{":n", name}});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}
} // namespace

const char* const kDocumentChangedRefusal =
    "该委邮单在打开修改窗口后已被改动（拆单、回单或别处的修改），本次修改没有保存，请退出后重新打开再改！";
const char* const kItemChangedRefusal =
    "该委邮发票在打开修改窗口后已被改动（拆单或别处的修改），本次修改没有保存，请退出后重新打开再改！";

const char* const kItemMovedRefusal = "该委邮发票已不在这张委邮单上（已拆单或已删除），没有删除！";
const char* const kItemReceivedRefusal = "该委邮发票已经回单，没有删除！";
const char* const kItemHoldsItsBillAloneRefusal = "该委邮发票的欠费已不在收费记录中，或已转入另一个月的委邮单，没有删除！";

// Takes the snapshot that checkUnchanged later compares against. Keys are upper-cased because that
// lookup uses upper-case names whatever case the driver reports. A missing row gives an empty map,
// which checkUnchanged refuses.
QVariantMap readCollectionRow(Db& db, const QString& table, qint64 rid)
{
    QVariantMap row;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where rid = :r").arg(table), {{":r", rid}});
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            row.insert(q.record().fieldName(i).toUpper(), q.value(i));
    return row;
}

namespace {

// Null equals only null, so an empty string against null counts as a change.
bool sameStored(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    // Numbers compare by value, so an integer 3 equals a double 3.0. The type test keeps text out
    // of this branch: "007" and "7" both convert to 7 but are different document numbers.
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return x == y;
    // Surrounding blanks are ignored, so a padded column value still matches its unpadded form.
    return a.toString().trimmed() == b.toString().trimmed();
}

// Re-reads the row under its lock, after the period's tables are locked against a split or a
// receipt, and refuses when one of `guarded` differs from what the editor loaded.
void checkUnchanged(Db& db, const CollectionPeriod& period, const QString& table, qint64 rid, const QVariantMap& loadedRow,
                    const QStringList& guarded, const char* refusal)
{
    lockCollectionTables(db, period);
    // Columns are selected in the order of guarded, so q.value(i) belongs to guarded[i] in the
    // loop below.
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2 where rid = :r").arg(guarded.join(','), table)
                               + db.dialect().rowLockSuffix(),
                           {{":r", rid}});
    if (!q.next() || loadedRow.isEmpty())
        throw UserError(QString::fromUtf8(refusal));
    for (int i = 0; i < guarded.size(); ++i)
        if (!sameStored(q.value(i), loadedRow.value(guarded[i].toUpper())))
            throw UserError(QString::fromUtf8(refusal));
}

} // namespace

// Only boxes whose text differs from the loaded text are written, so untouched columns keep their
// stored values. The count is cut to a whole number: "3.7" is stored as 3.
void saveCollectionDocument(Db& db, const CollectionPeriod& period, qint64 rid, const QVariantMap& loadedRow,
                            const DocumentEdit& loaded, const DocumentEdit& e)
{
    // Every number first: nothing is stored when one is not a number.
    const int count = int(amountOf(e.count).roundedTo(0, Rounding::TowardZero).raw() / Money::kScale);
    struct Amount {
        const char* column;
        QString DocumentEdit::*box;
    };
    // Pairs each amount column with its box. The values list is built in this same order, and the
    // update loop relies on the shared index.
    static const Amount amounts[] = {
        {"SSJE", &DocumentEdit::amount},          {"SSSL", &DocumentEdit::volume},
        {"BYSF", &DocumentEdit::water},           {"ZNJ", &DocumentEdit::waterLateFee},
        {"WSCLF", &DocumentEdit::sewage},         {"WSCZNJ", &DocumentEdit::sewageLateFee},
        {"WSF", &DocumentEdit::sanitation},       {"WSZNJ", &DocumentEdit::sanitationLateFee},
        {"AQF", &DocumentEdit::security},         {"AQZNJ", &DocumentEdit::securityLateFee},
        {"CZF", &DocumentEdit::removal}};
    QList<std::pair<QString, Money>> values;
    for (const Amount& a : amounts)
        values.append({QLatin1String(a.column), amountOf(e.*a.box)});

    Transaction tx(db);
    // A receipt fills HDRQ and a split alters the sums or the count, so guarding these columns
    // catches either one happening since the editor was opened.
    QStringList guarded = documentSumColumns();
    guarded << "xfsl" << "DZZS" << "WYDH" << "HDRQ" << "HDBZ";
    checkUnchanged(db, period, period.documents(), rid, loadedRow, guarded, kDocumentChangedRefusal);

    QStringList sets;
    Binds b{{":r", rid}};
    const auto changed = [&](QString DocumentEdit::*box) { return loaded.*box != e.*box; };
    // Adds the assignment and its bind value together, so that the two cannot get out of step.
    const auto set = [&](const QString& column, const QVariant& value) {
        sets << QStringLiteral("%1 = :%1").arg(column);
        b.insert(QLatin1Char(':') + column, value);
    };
    if (changed(&DocumentEdit::holder))
        set("KHQC", e.holder);
    if (changed(&DocumentEdit::account))
        set("YHZH", e.account);
    if (changed(&DocumentEdit::number))
        set("WYDH", e.number);
    if (changed(&DocumentEdit::count))
        set("DZZS", count);
    // A name that is not in BANKCODE leaves the stored bank code as it is.
    if (changed(&DocumentEdit::payerBankName))
        if (const auto code = codeOfName(db, e.payerBankName))
            set("KHYH", *code);
    if (changed(&DocumentEdit::receivingBankName))
        if (const auto code = codeOfName(db, e.receivingBankName))
            set("ZRYH", *code);
    for (int i = 0; i < values.size(); ++i)
        if (changed(amounts[i].box))
            set(values[i].first, values[i].second.toDouble());
    if (!sets.isEmpty())
        db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.documents(), sets.join(',')), b);
    tx.commit();
}

// With no matching items the count is "0" and the sums are empty texts, because SQL sums over no
// rows are null.
ItemListTotals itemListTotals(Db& db, const CollectionPeriod& period, const QString& document, bool markedOnly)
{
    Binds b;
    // This call also adds its own values to b, so it must come before the query is bound.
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

// Refuses when the item is no longer on this document or has been received. Otherwise the item is
// removed first and the document is adjusted afterwards.
void deleteCollectionItem(Db& db, const CollectionPeriod& period, const QString& document, qint64 itemRid)
{
    // The document's sums an item adds to (the item has every one but BWHF).
    QStringList sums = documentSumColumns();
    sums.removeAll(QStringLiteral("BWHF"));
    Transaction tx(db);
    lockCollectionTables(db, period);
    Binds b{{":r", itemRid}};
    const QString cond = itemsOfDocumentCondition(document, b);
    // Matching the document as well as the rid means an item moved elsewhere by a split is not
    // found.
    QSqlQuery q = db.query(QStringLiteral("select HDRQ, %1 from %2 where rid = :r and %3").arg(sums.join(','), period.items(), cond), b);
    if (!q.next())
        throw UserError(QString::fromUtf8(kItemMovedRefusal));
    // A received item holds what the bank collected; without it the payment would be nowhere.
    if (!q.value(0).isNull())
        throw UserError(QString::fromUtf8(kItemReceivedRefusal));
    // The amounts are copied now because the row is gone by the time they are subtracted; a null
    // amount counts as zero.
    std::vector<Money> item;
    for (int i = 0; i < sums.size(); ++i)
        item.push_back(q.value(1 + i).isNull() ? Money() : Money::fromDouble(q.value(1 + i).toDouble(), Rounding::HalfAwayFromZero));
    q.finish();

    // The bill the item held is owed at the counter again unless another document still collects it.
    deleteItemsReleasingBills(db, period, QStringLiteral("rid = :r"), {{":r", itemRid}}, QString::fromUtf8(kItemHoldsItsBillAloneRefusal));

    // The document no longer counts the item nor adds its amounts (the unreturned one of that
    // number first, should an earlier year's stand in the same month table).
    QSqlQuery d = db.query(QStringLiteral("select rid, DZZS, %1 from %2 where WYDH = :w order by case when HDRQ is null then 0 else 1 end, "
                                          "rid desc limit 1")
                               .arg(sums.join(','), period.documents()),
                           {{":w", document}});
    // If no document row carries this number, the item is still deleted and there is nothing to
    // adjust.
    if (d.next()) {
        QStringList sets = {QStringLiteral("DZZS = :dzzs")};
        // A null count stays null; otherwise it drops by one.
        Binds nb{{":r", d.value(0)},
                 {":dzzs", d.value(1).isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(d.value(1).toInt() - 1)}};
        for (int i = 0; i < sums.size(); ++i) {
            const QVariant current = d.value(2 + i);
            if (current.isNull())
                continue; // a sum never filled stays empty
            sets << QStringLiteral("%1 = :%1").arg(sums[i]);
            // Subtracts in Money: a document sum of 100.00 less an item of 30.50 is stored as
            // 69.50.
            nb.insert(QLatin1Char(':') + sums[i],
                       (Money::fromDouble(current.toDouble(), Rounding::HalfAwayFromZero) - item[size_t(i)]).toDouble());
        }
        d.finish();
        db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.documents(), sets.join(',')), nb);
    }
    tx.commit();
}

// Fills the price boxes from the named type; an unknown name changes nothing. A null price or
// sewage rate keeps the current box, while a null AQFL resets AQF to 0.00. BYSF and SSJE are not
// touched here, so recalcInvoiceLine has to run afterwards.
void repriceItem(Db& db, const QString& typeName, ItemBoxes& boxes)
{
    QSqlQuery q = db.query(QStringLiteral("select SFDJ, WSCLFL, AQFL from YSXZK where SZHY = :n order by rid limit 1"), {{":n", typeName}});
    if (!q.next())
        return;
    if (!q.value(0).isNull())
        boxes["SFDJ"] = format00(q.value(0).toDouble());
    if (!q.value(1).isNull()) {
        const Money rate = Money::fromDouble(q.value(1).toDouble(), Rounding::HalfAwayFromZero);
        // Rate times volume: a rate of 0.90 on a volume of 10 gives 9.00.
        boxes["WSCLF"] = rate.times(amountOf(boxes.value("SSSL")), Rounding::HalfAwayFromZero).format00();
    }
    // The type's flat monthly fee is the security fee.
    boxes["AQF"] = q.value(2).isNull() ? QStringLiteral("0.00") : format00(q.value(2).toDouble());
}

// With SSSL 12 and SFDJ 2.50, BYSF becomes 30.00; if ZNJ is 1.20 and the other charges are zero,
// SSJE becomes 31.20.
void recalcInvoiceLine(ItemBoxes& boxes)
{
    const Money water = amountOf(boxes.value("SSSL")).times(amountOf(boxes.value("SFDJ")), Rounding::HalfAwayFromZero);
    boxes["BYSF"] = water.format00();
    // Starts from the formatted text rather than the raw product, so the total agrees with the
    // BYSF shown.
    Money sum = amountOf(boxes["BYSF"]);
    for (const char* c : {"XFJE", "ZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "AQF", "AQQF", "AQZNJ", "CZF"})
        sum += amountOf(boxes.value(QLatin1String(c)));
    boxes["SSJE"] = sum.format00();
}

// boxes is taken by value, so the recalculation below does not reach the caller's copy.
void saveCollectionItem(Db& db, const CollectionPeriod& period, qint64 itemRid, const QVariantMap& loadedRow,
                        const ItemBoxes& loaded, ItemBoxes boxes)
{
    // Runs before the comparison, so BYSF and SSJE are stored as derived from the other boxes even
    // if something else was typed into them.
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
        // The number was parsed above even when unchanged, so an invalid box stops the save before
        // the transaction opens.
        if (boxes.value(col) == loaded.value(col))
            continue;
        sets << QStringLiteral("%1 = :%1").arg(col);
        b.insert(QLatin1Char(':') + col, v.toDouble());
    }
    for (const char* c : {"YHMC", "YHDZ", "KHQC", "YHZH", "WYDH"}) {
        const QString col = QLatin1String(c);
        if (boxes.value(col) == loaded.value(col))
            continue;
        sets << QStringLiteral("%1 = :%1").arg(col);
        b.insert(QLatin1Char(':') + col, boxes.value(col));
    }
    Transaction tx(db);
    QStringList guarded;
    for (const char* c : numbers)
        guarded << QLatin1String(c);
    guarded << "WYDH" << "HDRQ" << "HDBZ" << "YSXZ";
    checkUnchanged(db, period, period.items(), itemRid, loadedRow, guarded, kItemChangedRefusal);
    // The box holds the type's name but the item stores its code. A name that yields no code
    // leaves YSXZ as it was.
    if (boxes.value("YSXZ_NAME") != loaded.value("YSXZ_NAME")) {
        const QVariant type = db.scalar(QStringLiteral("select YSXZ from YSXZK where SZHY = :n order by rid limit 1"),
                                        {{":n", boxes.value("YSXZ_NAME")}});
        if (type.isValid() && !type.isNull()) {
            sets << QStringLiteral("YSXZ = :YSXZ");
            b.insert(":YSXZ", type.toString());
        }
    }
    // With nothing changed no update is sent, though the check against the loaded row has still
    // run.
    if (!sets.isEmpty())
        db.exec(QStringLiteral("update %1 set %2 where rid = :r").arg(period.items(), sets.join(',')), b);
    tx.commit();
}

} // namespace ravik
