#include "printing/bank_debit_receipts.h"

#include "core/db/counter.h"
#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

namespace ravik::bank_debit_receipts {

namespace {

const char* const kDue = "WSF+WSQF+WSZNJ+AQF+AQQF+WSCLF+WSCQF>0";

CounterRow counter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMKKDSP"));
}

} // namespace

RouteRows LoadRoute(Db& db, const QString& dept, int route)
{
    const Binds b{{QStringLiteral(":c"), route}, {QStringLiteral(":d"), dept}};
    RouteRows r;
    const QString unprinted = QStringLiteral(" from sf where skfs=1 and sfbz=1 and (wspz<>1 or wspz is null) and %1 "
                                             "and xlbh=:c and bmdm=:d")
                                  .arg(QLatin1String(kDue));
    r.unprinted = db.scalar(QStringLiteral("select count(*)") + unprinted, b).toInt();
    r.total = db.scalar(QStringLiteral("select count(*) from sf where skfs=1 and sfbz=1 and "
                                       "WSF+WSQF+WSZNJ+AQF+AQQF+AQZNJ+WSCLF+WSCQF+WSCZNJ>0 and xlbh=:c and bmdm=:d"),
                        b)
                  .toInt();
    QSqlQuery q = db.query(QStringLiteral("select *") + unprinted + QStringLiteral(" order by wjbh, rid"), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintRouteReceipt(Db& db, const QString& dept, const ReceiptHost& host, QString& box)
{
    const ChargeRow row = host.receiptRow();
    return RunNumbered(db, counter(dept), box, 1, [&] {
        const QVariant still = db.scalar(QStringLiteral("select rid from sf where rid=:r and (wspz<>1 or wspz is null)%1")
                                             .arg(db.dialect().rowLockSuffix()),
                                         {{QStringLiteral(":r"), row.value("rid")}});
        if (!still.isValid())
            return false;
        const QString number = PadDocumentNumber(box.trimmed(), 7);
        PrintReceipt(host, false);
        db.exec(QStringLiteral("update sf set wsfp=:a1, wspz=:a2 where sbbh=:a3 and bmdm=:d"),
                {{QStringLiteral(":a1"), number}, {QStringLiteral(":a2"), 1}, {QStringLiteral(":a3"), row.text("sbbh")},
                 {QStringLiteral(":d"), row.text("bmdm")}});
        box = AdvanceNumberText(box);
        return true;
    });
}

QString ReprintListSql(bool byReceiptNumber)
{
    return QStringLiteral("select * from sf where xlbh=:c and bmdm=:d and wspz=1 and skfs=1 order by %1")
        .arg(byReceiptNumber ? QStringLiteral("wsfp nulls first, rid") : QStringLiteral("wjbh, rid"));
}

void ReprintRouteReceipt(Db& db, const QString& dept, const ReceiptHost& host, QString& box)
{
    const ChargeRow row = host.receiptRow();
    RunNumbered(db, counter(dept), box, 1, [&] {
        const QString number = PadDocumentNumber(box.trimmed(), 7);
        PrintReceipt(host, false);
        db.exec(QStringLiteral("update sf set wsfp=:a, sele='0' where rid=:r"),
                {{QStringLiteral(":a"), number}, {QStringLiteral(":r"), row.value("rid")}});
        box = AdvanceNumberText(box);
        return true;
    });
}

} // namespace ravik::bank_debit_receipts
