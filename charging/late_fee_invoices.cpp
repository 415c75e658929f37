#include "charging/late_fee_invoices.h"

#include "core/db/db.h"
#include "printing/document_numbers.h"

namespace ravik::late_fee_invoices {

Money LateFeeTotal(const ChargeRow& item)
{
    return Money::fromDouble(item.number("xfje") + item.number("xfqf") + item.number("znj") + item.number("czf"),
                             Rounding::HalfAwayFromZero);
}

QString ListSql(int month)
{
    return QStringLiteral("select * from %1 where skfs=4 and znj+xfje+xfqf+czf>0 and sfrq>=:a1 and sfrq<:a2 "
                          "and bmdm=:d order by wydh nulls first, rid")
        .arg(monthTable(QStringLiteral("tsda"), month));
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

void PrintLateFeeInvoice(Db& db, const QString& dept, int month, const ChargeRow& item, WaterInvoiceOptions options,
                         QString& box)
{
    options.lateFeeAmount = LateFeeTotal(item);
    RunNumbered(db, departmentCounter(dept, QStringLiteral("BMWYFP")), box, 1, [&] {
        const QString number = FillWaterInvoice(item, options, box);
        db.exec(QStringLiteral("update %1 set sele='0', fpbh=:b where rid=:r").arg(monthTable(QStringLiteral("tsda"), month)),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":r"), item.value("rid")}});
        db.exec(QStringLiteral("update sf set fpbh=:b where skfs=4 and sbbh=:a and bmdm=:d"),
                {{QStringLiteral(":b"), number}, {QStringLiteral(":a"), item.text("sbbh")},
                 {QStringLiteral(":d"), item.text("bmdm")}});
        return true;
    });
}

} // namespace ravik::late_fee_invoices
