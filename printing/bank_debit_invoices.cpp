#include "printing/bank_debit_invoices.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "printing/document_numbers.h"

#include <memory>

namespace ravik::bank_debit {

namespace {

// Not printed yet: no mark or no number.
const char* const kUnprinted = "(KPBZ<>1 or FPBH is null or KPBZ is null)";
// The rows the batch lists, by route and department.
const char* const kPaid = "skfs=1 and sfbz=1 and xlbh=:c and bmdm=:d and ssje>0";

CounterRow counter(const QString& dept)
{
    return departmentCounter(dept, QStringLiteral("BMKKFP"));
}

// The row as it is now, under its row lock, when it still meets `condition`.
std::optional<ChargeRow> lockRow(Db& db, const QVariant& rid, const QString& condition, const Binds& binds)
{
    return ChargeRow::locked(db, QStringLiteral("sf"), rid, condition, binds);
}

// The invoice of the row as it is now, numbered from the counter, ready to print.
std::shared_ptr<PreparedInvoice> prepare(Db& db, const QString& dept, const ChargeRow& row,
                                         const WaterInvoiceOptions& options, QString& box)
{
    ClaimDocumentNumbers(db, counter(dept), box, int(InvoiceSlices(InvoiceTotal(row)).size()));
    auto invoice = std::make_shared<PreparedInvoice>(PrepareWaterInvoice(row, options, box));
    RequireNumberFits(QStringLiteral("sf"), QStringLiteral("FPBH"), invoice->numbers());
    return invoice;
}

NumberedDocument document(const std::shared_ptr<PreparedInvoice>& invoice)
{
    return {invoice->numbers(), [invoice] { invoice->print(); }};
}

} // namespace

int OpeningRoute(Db& db, const QString& departmentCode)
{
    const QVariant first = db.scalar(QStringLiteral("select xlbh from sf where bmdm=:a group by xlbh "
                                                    "order by xlbh nulls first limit 1"),
                                     {{QStringLiteral(":a"), departmentCode}});
    if (!first.isValid() || first.isNull() || first.toString().trimmed().isEmpty())
        return 1;
    return first.toString().trimmed().toInt();
}

RouteRows LoadRoute(Db& db, const QString& dept, int route, bool withRows)
{
    const Binds b{{QStringLiteral(":c"), route}, {QStringLiteral(":d"), dept}};
    const QString paid = QStringLiteral(" ") + QLatin1String(kPaid);
    RouteRows r;
    r.unprinted = db.scalar(QStringLiteral("select count(*) from sf where %1 and%2").arg(kUnprinted, paid), b).toInt();
    r.total = db.scalar(QStringLiteral("select count(*) from sf where%1").arg(paid), b).toInt();
    if (!withRows)
        return r;
    QSqlQuery q = db.query(QStringLiteral("select * from sf where %1 and%2 order by wjbh, rid").arg(kUnprinted, paid), b);
    while (q.next())
        r.rows << ChargeRow::fromRecord(q.record());
    return r;
}

bool PrintInvoice(Db& db, const QString& dept, const ChargeRow& listed, const WaterInvoiceOptions& options,
                  QString& box)
{
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        // Under its row lock, so a second window printing the route waits and passes over it; a
        // row corrected meanwhile prints what it holds now, one gone from the list is passed over.
        const std::optional<ChargeRow> row =
            lockRow(db, listed.value("rid"), QStringLiteral("%1 and %2").arg(kUnprinted, kPaid),
                    {{QStringLiteral(":c"), listed.value("xlbh")}, {QStringLiteral(":d"), dept}});
        if (!row)
            return std::nullopt;
        const auto invoice = prepare(db, dept, *row, options, box);
        RequireStamped(db.exec(QStringLiteral("update sf set fpbh=:a1, kpbz=:a2 where sbbh=:a3 and bmdm=:d"),
                               {{QStringLiteral(":a1"), invoice->numbers()}, {QStringLiteral(":a2"), 1},
                                {QStringLiteral(":a3"), row->text("sbbh")}, {QStringLiteral(":d"), row->text("bmdm")}}),
                       invoice->numbers());
        return document(invoice);
    });
}

PagedListQuery ReprintListSql(bool byInvoiceNumber)
{
    return pagedList(QStringLiteral("*"), QStringLiteral("sf"), QStringLiteral("sfbz=1 and xlbh=:c and bmdm=:d and kpbz=1"), {},
                     byInvoiceNumber ? QStringLiteral("fpbh") : QStringLiteral("wjbh"));
}

bool ReprintInvoice(Db& db, const QString& dept, const ChargeRow& picked, const WaterInvoiceOptions& options,
                    QString& box)
{
    return RunNumbered(db, box, [&]() -> std::optional<NumberedDocument> {
        // Still picked, printed and paid on the route: otherwise passed over.
        const std::optional<ChargeRow> row =
            lockRow(db, picked.value("rid"),
                    QStringLiteral("sele='1' and fpbh is not null and kpbz=1 and sfbz=1 and xlbh=:c and bmdm=:d"),
                    {{QStringLiteral(":c"), picked.value("xlbh")}, {QStringLiteral(":d"), dept}});
        if (!row)
            return std::nullopt;
        const auto invoice = prepare(db, dept, *row, options, box);
        RequireStamped(db.exec(QStringLiteral("update sf set sele='0', fpbh=:a where rid=:r"),
                               {{QStringLiteral(":a"), invoice->numbers()}, {QStringLiteral(":r"), row->value("rid")}}),
                       invoice->numbers());
        return document(invoice);
    });
}

} // namespace ravik::bank_debit
