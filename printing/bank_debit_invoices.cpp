#include "printing/bank_debit_invoices.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

namespace ravik::bank_debit {

namespace {

// Not printed yet: no mark or no number.
const char* const kUnprinted = "(KPBZ<>1 or FPBH is null or KPBZ is null)";

CounterRow counter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMKKFP"));
}

} // namespace

QList<int> DepartmentRoutes(Db& db, const QString& departmentCode)
{
    QList<int> routes;
    QSqlQuery q = db.query(QStringLiteral("select xlbh from sf where bmdm=:a group by xlbh order by xlbh"),
                           {{QStringLiteral(":a"), departmentCode}});
    while (q.next())
        routes << q.value(0).toString().trimmed().toInt();
    return routes;
}

RouteRows LoadRoute(Db& db, const QString& dept, int route)
{
    const Binds b{{QStringLiteral(":c"), route}, {QStringLiteral(":d"), dept}};
    const QString paid = QStringLiteral(" skfs=1 and sfbz=1 and xlbh=:c and bmdm=:d and ssje>0");
    RouteRows r;
    r.unprinted = db.scalar(QStringLiteral("select count(*) from sf where %1 and%2").arg(kUnprinted, paid), b).toInt();
    r.total = db.scalar(QStringLiteral("select count(*) from sf where%1").arg(paid), b).toInt();
    QSqlQuery q = db.query(QStringLiteral("select * from sf where %1 and%2 order by wjbh, rid").arg(kUnprinted, paid), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintInvoice(Db& db, const QString& dept, const ChargeRow& row, const WaterInvoiceOptions& options,
                  QString& box)
{
    const int sheets = int(InvoiceSlices(InvoiceTotal(row)).size());
    return RunNumbered(db, counter(dept), box, sheets, [&] {
        // Held under its row lock, so a second window printing the route waits and passes over it.
        const QVariant still = db.scalar(QStringLiteral("select rid from sf where rid=:r and %1%2")
                                             .arg(kUnprinted, db.dialect().rowLockSuffix()),
                                         {{QStringLiteral(":r"), row.value("rid")}});
        if (!still.isValid())
            return false;
        const QString numbers = FillWaterInvoice(row, options, box);
        db.exec(QStringLiteral("update sf set fpbh=:a1, kpbz=:a2 where sbbh=:a3 and bmdm=:d"),
                {{QStringLiteral(":a1"), numbers}, {QStringLiteral(":a2"), 1}, {QStringLiteral(":a3"), row.text("sbbh")},
                 {QStringLiteral(":d"), row.text("bmdm")}});
        return true;
    });
}

QString ReprintListSql(bool byInvoiceNumber)
{
    return QStringLiteral("select * from sf where sfbz=1 and xlbh=:c and bmdm=:d and kpbz=1 order by %1")
        .arg(byInvoiceNumber ? QStringLiteral("fpbh nulls first, rid") : QStringLiteral("wjbh, rid"));
}

void ReprintInvoice(Db& db, const QString& dept, const ChargeRow& row, const WaterInvoiceOptions& options,
                    QString& box)
{
    const int sheets = int(InvoiceSlices(InvoiceTotal(row)).size());
    RunNumbered(db, counter(dept), box, sheets, [&] {
        const QString numbers = FillWaterInvoice(row, options, box);
        db.exec(QStringLiteral("update sf set sele='0', fpbh=:a where rid=:r"),
                {{QStringLiteral(":a"), numbers}, {QStringLiteral(":r"), row.value("rid")}});
        return true;
    });
}

} // namespace ravik::bank_debit
