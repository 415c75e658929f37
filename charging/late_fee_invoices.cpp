#include "charging/late_fee_invoices.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

#include <memory>

namespace ravik::late_fee_invoices {

Money LateFeeTotal(const ChargeRow& item)
{
    return Money::fromDouble(item.number("xfje") + item.number("xfqf") + item.number("znj") + item.number("czf"),
                             Rounding::HalfAwayFromZero);
}

PagedListQuery ListSql(int month)
{
    return pagedList(QStringLiteral("*"), monthTable(QStringLiteral("tsda"), month),
                     QStringLiteral("skfs=4 and znj+xfje+xfqf+czf>0 and sfrq>=:a1 and sfrq<:a2 and bmdm=:d"), {}, QStringLiteral("wydh"));
}

QList<ChargeRow> PickedItems(Db& db, const QString& dept, int month)
{
    QList<ChargeRow> rows;
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where sele=:a and skfs=4 and bmdm=:d order by rid")
                               .arg(monthTable(QStringLiteral("tsda"), month)),
                           {{QStringLiteral(":a"), QStringLiteral("1")}, {QStringLiteral(":d"), dept}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

bool PrintLateFeeInvoice(Db& db, const QString& dept, int month, const ChargeRow& picked, WaterInvoiceOptions options,
                         QString& box)
{
    const QString items = monthTable(QStringLiteral("tsda"), month);
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        // The item as it is now, under its row lock: still picked, a VAT item with a charge to invoice.
        QSqlQuery q = db.query(QStringLiteral("select * from %1 where rid=:r and sele='1' and skfs=4 and bmdm=:d "
                                              "and znj+xfje+xfqf+czf>0%2")
                                   .arg(items, db.dialect().rowLockSuffix()),
                               {{QStringLiteral(":r"), picked.value("rid")}, {QStringLiteral(":d"), dept}});
        if (!q.next())
            return std::nullopt;
        const ChargeRow item = ChargeRow::fromRecord(q.record());
        q.finish();
        options.lateFeeAmount = LateFeeTotal(item);
        ClaimDocumentNumbers(db, departmentCounter(dept, QStringLiteral("BMWYFP")), box, 1);
        auto invoice = std::make_shared<PreparedInvoice>(PrepareWaterInvoice(item, options, box));
        const QString number = invoice->numbers();
        RequireNumberFits(items, QStringLiteral("FPBH"), number);
        RequireStamped(db.exec(QStringLiteral("update %1 set sele='0', fpbh=:b where rid=:r").arg(items),
                               {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), item.value("rid")}}),
                       number);
        db.exec(QStringLiteral("update sf set fpbh=:b where skfs=4 and sbbh=:a and bmdm=:d"),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":a"), item.text("sbbh")},
                 {QStringLiteral(":d"), item.text("bmdm")}});
        return NumberedDocument{number, [invoice] { invoice->print(); }};
    });
}

} // namespace ravik::late_fee_invoices
