#include "core/fees/fees.h"

#include "core/db/db.h"
#include "core/ui/record_store.h"

namespace ravik {

const char* const kFeeKind = "附加费";

namespace {
const QString kTable = QStringLiteral("base");
QString kind() { return QString::fromUtf8(kFeeKind); }
} // namespace

QStringList FeeModes()
{
    return {"按方数收费", "按月定额收费（不用水不收费）", "按月定额收费（不用水也收费）"};
}

QList<QVariantMap> FeeRows(Db& db)
{
    return readRecords(db, QStringLiteral("select * from  Base where sm=:a order by st nulls first, rid"), {{QStringLiteral(":a"), kind()}});
}

qint64 AddFee(Db& db)
{
    const int count = db.scalar(QStringLiteral("select count(*)as sl from  Base where sm=:a "), {{QStringLiteral(":a"), kind()}}).toInt();
    return insertRecord(db, kTable,
                        {{QStringLiteral("ST"), double(count + 1)},
                         {QStringLiteral("SM"), kind()},
                         {QStringLiteral("MT"), QStringLiteral("附加费1")},
                         {QStringLiteral("BH"), QStringLiteral("按方数收费")}});
}

void SaveFee(Db& db, qint64 rid, const QString& number, const QString& name, const QString& mode)
{
    bool ok = false;
    const int st = number.trimmed().toInt(&ok);
    if (!ok)
        throw UserError(QStringLiteral("序号必须是整数！"));
    const QVariantMap values = {{QStringLiteral("ST"), double(st)},
                                {QStringLiteral("MT"), columnValueFromText(kTable, QStringLiteral("MT"), name, QStringLiteral("名称："))},
                                {QStringLiteral("BH"), columnValueFromText(kTable, QStringLiteral("BH"), mode, QStringLiteral("模式："))}};
    updateRecord(db, kTable, rid, values);
}

std::array<QString, 4> PublishedFeeNames(const QList<QVariantMap>& rows, const std::array<QString, 4>& old)
{
    std::array<QString, 4> names = old;
    for (int k = 1; k <= 4; ++k)
        for (const QVariantMap& r : rows) {
            const QVariant st = r.value(QStringLiteral("st"));
            if (!st.isNull() && st.toDouble() == double(k)) {
                names[size_t(k - 1)] = r.value(QStringLiteral("mt")).toString();
                break;
            }
        }
    return names;
}

} // namespace ravik
