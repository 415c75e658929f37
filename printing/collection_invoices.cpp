/*
 * Numbers the water invoices of collection items in the monthly tsda table and prints them, for
 * the first time or again. Both paths lock the item by rid, claim numbers from the department
 * counter, prepare the invoice and store its numbers in one transaction; the sheet prints only
 * after the commit. A first print also spreads the numbers over the meter's other items. The
 * caller's `stamped` set has to live across calls, since it lets those items still print later.
 */
#include "printing/collection_invoices.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

#include <memory>

namespace ravik::collection {

namespace {

CounterRow counter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMWYFP"));
}

QString items(int month)
{
    return monthTable(QStringLiteral("tsda"), month);
}

// The item as it is now, under its row lock, when it still meets `condition`.
std::optional<ChargeRow> lockItem(Db& db, int month, const QVariant& rid, const QString& condition, const Binds& binds)
{
    return ChargeRow::locked(db, items(month), rid, condition, binds);
}

// Must run inside the stamping transaction: the claim comes first, so a failure in preparing or in
// the width check is undone together with the counter's advance. One number is claimed per slice
// of the total; a total that InvoiceSlices cuts into 3 parts takes 3 numbers.
std::shared_ptr<PreparedInvoice> prepare(Db& db, const QString& dept, int month, const ChargeRow& item,
                                         const WaterInvoiceOptions& options, QString& box)
{
    ClaimDocumentNumbers(db, counter(dept), box, int(InvoiceSlices(InvoiceTotal(item)).size()));
    auto invoice = std::make_shared<PreparedInvoice>(PrepareWaterInvoice(item, options, box));
    RequireNumberFits(items(month), QStringLiteral("FPBH"), invoice->numbers());
    return invoice;
}

NumberedDocument document(const std::shared_ptr<PreparedInvoice>& invoice)
{
    // The lambda shares ownership of the invoice, which keeps it alive for the print after the
    // stamping lambda has returned.
    return {invoice->numbers(), [invoice] { invoice->print(); }};
}

} // namespace

MonthItems LoadItems(Db& db, const QString& dept, const DocumentMonth& m, bool withRows)
{
    const Binds b{{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
                  {QStringLiteral(":d"), dept}};
    // The end date is exclusive: a charge dated exactly m.end is left out.
    const QString where = QStringLiteral(" from %1 where skfs=3 and sfrq>=:a and sfrq<:b and bmdm=:d").arg(items(m.month));
    MonthItems r;
    r.total = db.scalar(QStringLiteral("select count(*)") + where, b).toInt();
    r.unprinted = db.scalar(QStringLiteral("select count(*)") + where + QStringLiteral(" and kpbz is null"), b).toInt();
    if (!withRows)
        return r;
    QSqlQuery q = db.query(QStringLiteral("select *") + where + QStringLiteral(" and kpbz is null order by wydh nulls first, rid"), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintInvoice(Db& db, const QString& dept, const DocumentMonth& m, const ChargeRow& listed,
                  const WaterInvoiceOptions& options, QString& box, QSet<qint64>& stamped)
{
    // Only rid is taken from the listed row; the other values come from the locked re-read, as the
    // list may be stale.
    const qint64 rid = listed.value("rid").toLongLong();
    // Kept apart from `stamped` until the commit, so that a rollback leaves the window's set as it
    // was.
    QList<qint64> stampedNow;
    const std::optional<NumberedDocument> done = StampNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        stampedNow.clear();
        // Still a collection item of the month without an invoice (or one this window gave the
        // number of its meter's earlier invoice): otherwise passed over.
        const std::optional<ChargeRow> item = lockItem(
            db, m.month, rid,
            QStringLiteral("skfs=3 and sfrq>=:a and sfrq<:b and bmdm=:d and (kpbz is null or :mine=1)"),
            {{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
             {QStringLiteral(":d"), dept}, {QStringLiteral(":mine"), stamped.contains(rid) ? 1 : 0}});
        if (!item)
            return std::nullopt;
        const auto invoice = prepare(db, dept, m.month, *item, options, box);
        // The item carries its own invoice's numbers; the meter's other items without one get them too.
        RequireStamped(db.exec(QStringLiteral("update %1 set fpbh=:b, kpbz=1 where rid=:r").arg(items(m.month)),
                               {{QStringLiteral(":b"), invoice->numbers()}, {QStringLiteral(":r"), rid}}),
                       invoice->numbers());
        const Binds meter{{QStringLiteral(":a"), item->text("sbbh")}, {QStringLiteral(":d"), item->text("bmdm")},
                          {QStringLiteral(":r"), rid}};
        // These rids must be read before the update below, which fills fpbh so that the same
        // condition no longer finds them.
        QSqlQuery q = db.query(QStringLiteral("select rid from %1 where sbbh=:a and bmdm=:d and fpbh is null and rid<>:r")
                                   .arg(items(m.month)),
                               meter);
        while (q.next())
            stampedNow << q.value(0).toLongLong();
        Binds b = meter;
        b.insert(QStringLiteral(":b"), invoice->numbers());
        // Example: items 11, 12 and 13 of one meter have no fpbh. Printing 11 writes its numbers
        // on all three and remembers 12 and 13; when 12 comes up its kpbz is 1, yet :mine=1 lets
        // it through and it gets numbers of its own.
        db.exec(QStringLiteral("update %1 set fpbh=:b, kpbz=1 where sbbh=:a and bmdm=:d and fpbh is null and rid<>:r")
                    .arg(items(m.month)),
                b);
        return document(invoice);
    });
    if (!done)
        return false;
    for (qint64 r : stampedNow) // committed, whether or not the sheet prints
        stamped.insert(r);
    PrintNumbered(*done);
    return true;
}

// Department and dates stay placeholders: the caller binds :d, and for the month range also :a1
// and :a2.
PagedListQuery ReprintListSql(int month, bool wholeTable)
{
    if (wholeTable)
        return pagedList(QStringLiteral("*"), items(month), QStringLiteral("skfs=3 and kpbz is not null and bmdm=:d"), {});
    return pagedList(QStringLiteral("*"), items(month),
                     QStringLiteral("skfs=3 and kpbz is not null and sfrq>=:a1 and sfrq<:a2 and bmdm=:d"), {}, QStringLiteral("fpbh"));
}

QList<ChargeRow> PickedItems(Db& db, const QString& dept, int month)
{
    QList<ChargeRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where kpbz is not null and sele=:a and bmdm=:d "
                                          "order by wydh nulls first, rid")
                               .arg(items(month)),
                           {{QStringLiteral(":a"), QStringLiteral("1")}, {QStringLiteral(":d"), dept}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

// The lock condition repeats the test of PickedItems, so an item unpicked since the list was read
// is passed over. Its sele stays '1', so the same pick can be reprinted again. The sf update is
// not checked for affected rows: a meter without a bill row still gets its reprint.
bool ReprintInvoice(Db& db, const QString& dept, int month, const ChargeRow& picked, const WaterInvoiceOptions& options,
                    QString& box)
{
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        const std::optional<ChargeRow> item = lockItem(db, month, picked.value("rid"),
                                                       QStringLiteral("kpbz is not null and sele='1' and bmdm=:d"),
                                                       {{QStringLiteral(":d"), dept}});
        if (!item)
            return std::nullopt;
        const auto invoice = prepare(db, dept, month, *item, options, box);
        RequireStamped(db.exec(QStringLiteral("update %1 set kpbz=1, fpbh=:b where rid=:r").arg(items(month)),
                               {{QStringLiteral(":b"), invoice->numbers()}, {QStringLiteral(":r"), item->value("rid")}}),
                       invoice->numbers());
        // What the database procedure updatefp did: the meter's bill row carries the new numbers.
        db.exec(QStringLiteral("update sf set fpbh=:a1, kpbz=:a2 where sbbh=:a3 and bmdm=:d"),
                {{QStringLiteral(":a1"), invoice->numbers()}, {QStringLiteral(":a2"), 1},
                 {QStringLiteral(":a3"), item->text("sbbh")}, {QStringLiteral(":d"), item->text("bmdm")}});
        return document(invoice);
    });
}

} // namespace ravik::collection
