/*
 * Gives collection items their receipt number and prints the receipt, for two kinds of customer
 * that differ in the conditions deciding which rows are waiting or printed. A batch step goes
 * through StampItemReceipt, a reprint through StampReprintReceipt: lock the row, claim and
 * prepare, store the number, commit, and hand back a document ready to print. PrintItemReceipt and
 * ReprintItemReceipt then print it at once. `stamped` belongs to the caller and must outlive the
 * batch, since it records which items received their number from another item of the meter.
 */
#include "printing/collection_receipts.h"

#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

#include <memory>

namespace ravik::collection_receipts {

namespace {

QString items(int month)
{
    return monthTable(QStringLiteral("tsda"), month);
}

CounterRow receiptCounter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMWYDSP"));
}

// The item as it is now, under its row lock, when it still meets `condition`.
std::optional<ChargeRow> lockItem(Db& db, int month, const QVariant& rid, const QString& condition, const Binds& binds)
{
    return ChargeRow::locked(db, items(month), rid, condition, binds);
}

// Claims the receipt's number (padded to `width`), checks that WSFP can hold it, and prepares the
// receipt of the item as it is now; the box moves past the number.
std::shared_ptr<PreparedReceipt> prepare(Db& db, const CounterRow& counter, int month, const ReceiptHost& host,
                                         const ChargeRow& item, QString& box, int width, QString& number)
{
    // The claim may raise the box, so the number is read from the box only afterwards. With width
    // 7 a box of 123 gives 0000123; longer numbers are not cut.
    ClaimDocumentNumbers(db, counter, box, 1);
    number = PadDocumentNumber(box.trimmed(), width);
    RequireNumberFits(items(month), QStringLiteral("WSFP"), number);
    // sf is checked as well because a reprint copies the number there.
    RequireNumberFits(QStringLiteral("sf"), QStringLiteral("WSFP"), number);
    auto receipt = std::make_shared<PreparedReceipt>(PrepareReceipt(ReceiptHostOnRow(host, item), false));
    // Moved on last, since `number` needs the claimed value: 123 becomes 124, and leading zeros
    // are dropped. If the stamping fails later, StampNumbered puts the old text back.
    box = AdvanceNumberText(box);
    return receipt;
}

// The items the batch prints.
QString pendingCondition(Kind kind)
{
    // coalesce is needed because one NULL fee would make the whole sum NULL and drop the row: WSF
    // 2.5 with the rest NULL still gives 2.5. For VAT, a numbered row still waits while wpbz holds
    // a value other than 1; with wpbz NULL that comparison is not true, so only a null wsfp lets
    // the row in. Each `or` sits in brackets because callers append further `and` terms.
    return kind == Kind::Collection
        ? QStringLiteral("wsfp is null and coalesce(WSF,0)+coalesce(WSQF,0)+coalesce(AQF,0)+coalesce(AQQF,0)+coalesce(WSCLF,0)+coalesce(WSCQF,0)>0 and (skfs=3 or skfs=4)")
        : QStringLiteral("skfs=4 and (wpbz<>1 or wsfp is null) and coalesce(WSCLF,0)+coalesce(WSCQF,0)+coalesce(WSF,0)+coalesce(WSQF,0)>0");
}

} // namespace

MonthItems LoadItems(Db& db, Kind kind, const QString& dept, const DocumentMonth& m, bool withRows)
{
    const Binds b{{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
                  {QStringLiteral(":d"), dept}};
    const QString period = QStringLiteral(" and sfrq>=:a and sfrq<:b and bmdm=:d");
    MonthItems r;
    if (kind == Kind::Collection) {
        const QString counted = QStringLiteral(" from %1 where coalesce(WSF,0)+coalesce(WSQF,0)+coalesce(AQF,0)+coalesce(AQQF,0)+coalesce(WSCLF,0)+coalesce(WSCQF,0)>0 and skfs=3").arg(items(m.month)) + period;
        r.total = db.scalar(QStringLiteral("select count(*)") + counted, b).toInt();
        r.unprinted = db.scalar(QStringLiteral("select count(*)") + counted + QStringLiteral(" and wsfp is null"), b).toInt();
    } else {
        r.total = db.scalar(QStringLiteral("select count(*) from %1 where skfs=4 and coalesce(WSCLF,0)+coalesce(WSCQF,0)+coalesce(WSF,0)+coalesce(WSQF,0)>0").arg(items(m.month)) + period, b)
                      .toInt();
        r.unprinted = db.scalar(QStringLiteral("select count(*) from %1 where %2").arg(items(m.month), pendingCondition(kind)) + period, b)
                          .toInt();
    }
    if (!withRows)
        return r;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where %2").arg(items(m.month), pendingCondition(kind)) + period
                               + QStringLiteral(" order by wydh nulls first, rid"),
                           b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

std::optional<NumberedDocument> StampItemReceipt(Db& db, Kind kind, const QString& dept, const DocumentMonth& m,
                                                 const ReceiptHost& host, QString& box, QSet<qint64>& stamped)
{
    // The host's row may be stale, so only its rid is used; the lock below reads the item again
    // and prepare puts that fresh row into the host.
    const qint64 rid = host.receiptRow().value("rid").toLongLong();
    QList<qint64> stampedNow;
    std::optional<NumberedDocument> done = StampNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        stampedNow.clear();
        // Still waiting for its receipt in the month (or given its meter's number by this window
        // a tick ago): otherwise passed over.
        const std::optional<ChargeRow> item = lockItem(
            db, m.month, rid,
            QStringLiteral("sfrq>=:a and sfrq<:b and bmdm=:d and ((%1) or :mine=1)").arg(pendingCondition(kind)),
            {{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
             {QStringLiteral(":d"), dept}, {QStringLiteral(":mine"), stamped.contains(rid) ? 1 : 0}});
        if (!item)
            return std::nullopt;
        QString number;
        // Batch numbers are padded to 7 digits, reprinted ones to 8.
        const auto receipt = prepare(db, receiptCounter(dept), m.month, host, *item, box, 7, number);
        // The item carries its own receipt's number; the meter's other items without one get it too.
        RequireStamped(db.exec(QStringLiteral("update %1 set wsfp=:b where rid=:r").arg(items(m.month)),
                               {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), rid}}),
                       number);
        const Binds meter{{QStringLiteral(":a"), item->text("sbbh")}, {QStringLiteral(":d"), item->text("bmdm")},
                          {QStringLiteral(":r"), rid}};
        // Read before the update, after which wsfp is no longer null. The match is by meter and
        // office alone, so items of this table outside the date range or with another skfs are
        // numbered too.
        QSqlQuery q = db.query(QStringLiteral("select rid from %1 where sbbh=:a and bmdm=:d and wsfp is null and rid<>:r")
                                   .arg(items(m.month)),
                               meter);
        while (q.next())
            stampedNow << q.value(0).toLongLong();
        Binds b = meter;
        b.insert(QStringLiteral(":b"), number);
        // Say items 21 and 22 share a meter and both lack a number: stamping 21 with 0000123
        // writes it on 22 as well. At 22's own tick :mine=1 admits it, and a newly claimed number
        // such as 0000124 replaces the copy.
        db.exec(QStringLiteral("update %1 set wsfp=:b where sbbh=:a and bmdm=:d and wsfp is null and rid<>:r").arg(items(m.month)), b);
        return NumberedDocument{number, [receipt] { receipt->print(); }};
    });
    // An exception leaves before this point and a passed-over item has no document, so the set
    // grows only after a commit.
    if (done)
        for (qint64 r : stampedNow)
            stamped.insert(r);
    return done;
}

bool PrintItemReceipt(Db& db, Kind kind, const QString& dept, const DocumentMonth& m, const ReceiptHost& host,
                      QString& box, QSet<qint64>& stamped)
{
    const std::optional<NumberedDocument> done = StampItemReceipt(db, kind, dept, m, host, box, stamped);
    if (!done)
        return false;
    PrintNumbered(*done);
    return true;
}

PagedListQuery ReprintListSql(Kind kind, int month)
{
    if (kind == Kind::Collection)
        return pagedList(QStringLiteral("*"), items(month),
                         QStringLiteral("wsfp is not null and (skfs=3 or skfs=4) and sfrq>=:a and sfrq<:b and bmdm=:d"), {},
                         QStringLiteral("wydh"));
    return pagedList(QStringLiteral("*"), items(month),
                     QStringLiteral("skfs=4 and sfrq>=:a and sfrq<:b and (wpbz is not null or wsfp is not null) and bmdm=:d"), {},
                     QStringLiteral("wydh"));
}

// Not bounded by date: picks anywhere in the month's table are returned, provided they carry a
// number.
QList<ChargeRow> PickedItems(Db& db, Kind kind, const QString& dept, int month)
{
    QList<ChargeRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where wsfp is not null and sele=:s and %2 and bmdm=:d "
                                          "order by wydh nulls first, rid")
                               .arg(items(month), kind == Kind::Collection ? QStringLiteral("(skfs=3 or skfs=4)")
                                                                           : QStringLiteral("skfs=4")),
                           {{QStringLiteral(":s"), QStringLiteral("1")}, {QStringLiteral(":d"), dept}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

std::optional<NumberedDocument> StampReprintReceipt(Db& db, Kind kind, const QString& dept, int month,
                                                   const ReceiptHost& host, QString& box)
{
    // Receipts reprinted before one counter served every window carry numbers of the settings
    // row 卫生编号: none of those is issued again.
    if (kind == Kind::Vat) {
        const QVariant legacy = db.scalar(QStringLiteral("select ST from base where SM=:s order by rid limit 1"),
                                          {{QStringLiteral(":s"), QStringLiteral("卫生编号")}});
        const std::optional<qint64> typed = NumberBoxValue(box);
        if (typed && legacy.isValid()) {
            // An unreadable setting falls back to the typed number and changes nothing. Otherwise
            // the box can only rise: typed 120 with the setting at 150 gives 150, and the claim
            // lifts it further if the counter stands higher.
            const qint64 floor = NumberBoxValue(legacy.toString()).value_or(*typed);
            if (floor > *typed)
                box = QString::number(floor);
        }
    }
    const QVariant rid = host.receiptRow().value("rid");
    // The raise above comes before StampNumbered saves the box, so a pass-over or failure restores
    // the raised value, not the one typed.
    return StampNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        const std::optional<ChargeRow> item = lockItem(
            db, month, rid,
            QStringLiteral("wsfp is not null and sele='1' and %1 and bmdm=:d")
                .arg(kind == Kind::Collection ? QStringLiteral("(skfs=3 or skfs=4)") : QStringLiteral("skfs=4")),
            {{QStringLiteral(":d"), dept}});
        if (!item)
            return std::nullopt;
        QString number;
        const auto receipt = prepare(db, receiptCounter(dept), month, host, *item, box, 8, number);
        // With sele back to '0', a second call for the same pick fails the lock condition and is
        // passed over, so one pick gives one reprint.
        RequireStamped(db.exec(QStringLiteral("update %1 set wsfp=:b, sele='0' where rid=:r").arg(items(month)),
                               {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), rid}}),
                       number);
        // The skfs test leaves the meter's bill rows of other payment kinds untouched. No row
        // count is required: without a bill row the reprint still goes ahead.
        db.exec(QStringLiteral("update sf set wsfp=:b where sbbh=:a and bmdm=:d and %1")
                    .arg(kind == Kind::Collection ? QStringLiteral("(skfs=3 or skfs=4)") : QStringLiteral("skfs=4")),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":a"), item->text("sbbh")},
                 {QStringLiteral(":d"), item->text("bmdm")}});
        return NumberedDocument{number, [receipt] { receipt->print(); }};
    });
}

bool ReprintItemReceipt(Db& db, Kind kind, const QString& dept, int month, const ReceiptHost& host, QString& box)
{
    const std::optional<NumberedDocument> done = StampReprintReceipt(db, kind, dept, month, host, box);
    if (!done)
        return false;
    // Reached only after the commit; a print failing here leaves the number used and sele cleared,
    // so the item must be picked again.
    PrintNumbered(*done);
    return true;
}

} // namespace ravik::collection_receipts
