/*
 * Lists, prints and reprints numbered surcharge receipts for debit rows of the sf table, one route
 * of a department at a time. Printing and reprinting follow the same path inside RunNumbered: lock
 * the row and test it again, claim a number, prepare the receipt, store the number on the row,
 * then hand back the print as a function to run afterwards. That order keeps paper from coming out
 * before the row carries its number. The caller's box holds the next number and moves on with each
 * receipt prepared.
 */
#include "printing/bank_debit_receipts.h"

#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

#include <memory>

namespace ravik::bank_debit_receipts {

namespace {

// Adding a null gives null in SQL, so a row with a null in one of these columns does not meet
// this.
const char* const kDue = "WSF+WSQF+WSZNJ+AQF+AQQF+WSCLF+WSCQF>0";

CounterRow counter(const QString& dept)
{
    // Separate from BMKKFP, the counter of the debit invoices, so receipts and invoices are
    // numbered independently.
    return departmentCounter(dept, QStringLiteral("BMKKDSP"));
}

// The row as it is now, under its row lock, when it still meets `condition`.
std::optional<ChargeRow> lockRow(Db& db, const QVariant& rid, const QString& condition, const Binds& binds)
{
    return ChargeRow::locked(db, QStringLiteral("sf"), rid, condition, binds);
}

// Claims the receipt's number and prepares the receipt of the row as it is now. The number is
// checked against WSFP before anything is written or printed.
std::shared_ptr<PreparedReceipt> prepare(Db& db, const QString& dept, const ReceiptHost& host, const ChargeRow& row,
                                         QString& box, QString& number)
{
    ClaimDocumentNumbers(db, counter(dept), box, 1);
    number = PadDocumentNumber(box.trimmed(), 7);
    RequireNumberFits(QStringLiteral("sf"), QStringLiteral("WSFP"), number);
    auto receipt = std::make_shared<PreparedReceipt>(PrepareReceipt(ReceiptHostOnRow(host, row), false));
    // Comes last, so number keeps this receipt's value while box goes on to the next; an exception
    // above skips this step.
    box = AdvanceNumberText(box);
    return receipt;
}

} // namespace

RouteRows LoadRoute(Db& db, const QString& dept, int route, bool withRows)
{
    const Binds b{{QStringLiteral(":c"), route}, {QStringLiteral(":d"), dept}};
    RouteRows r;
    // Shared by the count and the row query so that both use one filter. The null test is needed
    // because null<>1 is not true in SQL, and rows with no mark would drop out.
    const QString unprinted = QStringLiteral(" from sf where skfs=1 and sfbz=1 and (wspz<>1 or wspz is null) and %1 "
                                             "and xlbh=:c and bmdm=:d")
                                  .arg(QLatin1String(kDue));
    r.unprinted = db.scalar(QStringLiteral("select count(*)") + unprinted, b).toInt();
    r.total = db.scalar(QStringLiteral("select count(*) from sf where skfs=1 and sfbz=1 and "
                                       "WSF+WSQF+WSZNJ+AQF+AQQF+AQZNJ+WSCLF+WSCQF+WSCZNJ>0 and xlbh=:c and bmdm=:d"),
                        b)
                  .toInt();
    if (!withRows)
        return r;
    // rid settles the order of rows with equal wjbh.
    QSqlQuery q = db.query(QStringLiteral("select *") + unprinted + QStringLiteral(" order by wjbh, rid"), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintRouteReceipt(Db& db, const QString& dept, const ReceiptHost& host, QString& box)
{
    // Serves only to find the row again by rid and route; what is stamped comes from the locked
    // row.
    const ChargeRow listed = host.receiptRow();
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        // Still an unprinted paid debit row of the route with a surcharge due: otherwise passed over.
        const std::optional<ChargeRow> row = lockRow(
            db, listed.value("rid"),
            QStringLiteral("skfs=1 and sfbz=1 and (wspz<>1 or wspz is null) and %1 and xlbh=:c and bmdm=:d").arg(QLatin1String(kDue)),
            {{QStringLiteral(":c"), listed.value("xlbh")}, {QStringLiteral(":d"), dept}});
        // Tested before prepare, so a row passed over uses up no number.
        if (!row)
            return std::nullopt;
        QString number;
        const auto receipt = prepare(db, dept, host, *row, box, number);
        RequireStamped(db.exec(QStringLiteral("update sf set wsfp=:a1, wspz=:a2 where sbbh=:a3 and bmdm=:d"),
                               {{QStringLiteral(":a1"), number}, {QStringLiteral(":a2"), 1},
                                {QStringLiteral(":a3"), row->text("sbbh")}, {QStringLiteral(":d"), row->text("bmdm")}}),
                       number);
        // The lambda shares ownership of the receipt, keeping it alive after this scope until it
        // is printed.
        return NumberedDocument{number, [receipt] { receipt->print(); }};
    });
}

PagedListQuery ReprintListSql(bool byReceiptNumber)
{
    return pagedList(QStringLiteral("*"), QStringLiteral("sf"), QStringLiteral("xlbh=:c and bmdm=:d and wspz=1 and skfs=1"), {},
                     byReceiptNumber ? QStringLiteral("wsfp") : QStringLiteral("wjbh"));
}

bool ReprintRouteReceipt(Db& db, const QString& dept, const ReceiptHost& host, QString& box)
{
    const ChargeRow picked = host.receiptRow();
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        // The filter of ReprintListSql plus the sele mark, tested again under the lock.
        const std::optional<ChargeRow> row =
            lockRow(db, picked.value("rid"), QStringLiteral("sele='1' and skfs=1 and wspz=1 and xlbh=:c and bmdm=:d"),
                    {{QStringLiteral(":c"), picked.value("xlbh")}, {QStringLiteral(":d"), dept}});
        if (!row)
            return std::nullopt;
        QString number;
        const auto receipt = prepare(db, dept, host, *row, box, number);
        // Clearing sele along with the new number means a repeated call for the same pick finds no
        // row and claims nothing. wspz stays 1, so the row remains in the reprint list.
        RequireStamped(db.exec(QStringLiteral("update sf set wsfp=:a, sele='0' where rid=:r"),
                               {{QStringLiteral(":a"), number}, {QStringLiteral(":r"), row->value("rid")}}),
                       number);
        return NumberedDocument{number, [receipt] { receipt->print(); }};
    });
}

} // namespace ravik::bank_debit_receipts
