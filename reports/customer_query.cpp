/*
 * Turns the criteria of a customer query into a where text with its binds, and counts and sums the
 * sf rows it picks. The two steps share a CustomerQuery: the first fills it, the second pastes its
 * where text into a single aggregate query and takes the number format from wholeUnits.
 */
#include "reports/customer_query.h"

#include "core/text/number_format.h"
#include "reports/report_frame.h"

namespace ravik {

const char* const kAllText = "全部";

CustomerQuery BuildCustomerQuery(Db& db, const QString& department, const QString& typeText, const QString& customerTypeText,
                                 const QString& sizeText, bool unpaidOnly)
{
    const QString all = QString::fromUtf8(kAllText);
    // A blank size differs from the all text, so it goes on to the number check and throws.
    bool sizeSet = sizeText != all;
    double size = 0;
    if (sizeSet) {
        bool ok = false;
        size = sizeText.trimmed().toDouble(&ok);
        if (!ok)
            throw UserError(QStringLiteral("“%1”不是有效的水表口径").arg(sizeText));
    }
    // An empty type text skips the lookup and still adds a YSXZ condition below, because the code
    // then differs from the all text.
    QString typeCode;
    if (!typeText.isEmpty()) {
        const QVariant code = db.scalar(QStringLiteral("select YSXZ from YSXZK where SZHY=:n order by rid limit 1"), {{":n", typeText}});
        typeCode = code.isValid() ? code.toString().trimmed() : all;
    }
    // 0 stands for no condition. A name that is not found ends there too, as the invalid result
    // converts to 0.
    double customerType = 0;
    if (customerTypeText != all)
        customerType = db.scalar(QStringLiteral("select KHXZ from YHXZK where HZHY=:n order by rid limit 1"), {{":n", customerTypeText}})
                           .toDouble();

    CustomerQuery q;
    q.where = QStringLiteral("BMDM=:d");
    q.binds.insert(QStringLiteral(":d"), department);
    const bool typeSet = typeCode != all;
    const bool customerTypeSet = customerType != 0;
    if (customerTypeSet) {
        q.where += QStringLiteral(" and YHXZ=:k");
        q.binds.insert(QStringLiteral(":k"), customerType);
    }
    if (typeSet) {
        q.where += QStringLiteral(" and YSXZ=:t");
        q.binds.insert(QStringLiteral(":t"), typeCode);
    }
    if (sizeSet) {
        q.where += QStringLiteral(" and SBKJ=:s");
        q.binds.insert(QStringLiteral(":s"), size);
    }
    // The unpaid box is read only when a customer type alone is chosen.
    if (customerTypeSet && !typeSet && !sizeSet && unpaidOnly) {
        q.where += QStringLiteral(" and SFBZ=0");
        q.wholeUnits = true;
    }
    return q;
}

CustomerSummary SummariseCustomers(Db& db, const CustomerQuery& query)
{
    const QVariantList row = aggregateRow(db, QStringLiteral("select count(*), sum(BYYS), sum(SSJE) from sf where ") + query.where,
                                          query.binds);
    // Over no rows the count is 0 but both sums are Null, so volume and amount keep their default
    // "0".
    CustomerSummary s;
    auto plain = [&](const QVariant& v) { return query.wholeUnits ? format0(v.toDouble()) : formatPlain(v.toDouble()); };
    if (!row.value(0).isNull())
        s.count = plain(row.value(0));
    if (!row.value(1).isNull())
        s.volume = plain(row.value(1));
    if (!row.value(2).isNull())
        s.amount = format00(row.value(2).toDouble());
    return s;
}

} // namespace ravik
