#include "accounts/customer_history.h"

#include "core/db/schema.h"
#include "core/export/xls_export.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/text/number_format.h"
#include "core/ui/query_table.h"
#include "core/util/user_error.h"

namespace ravik {

QPair<QDate, QDate> defaultHistoryRange(const QDate& today)
{
    const QDate back = today.addDays(-360);
    return {QDate(back.year(), back.month(), 1), QDate(today.year(), today.month(), 1)};
}

std::optional<ListQuery> historyQuery(const QString& key, const QDate& from, const QDate& to, const Db& db)
{
    if (key.isEmpty())
        return std::nullopt;
    const QString keyColumn = gbkLength(key) == 6 ? QStringLiteral("SBBH") : QStringLiteral("YHZH");
    QStringList columns;
    for (const ColumnDef& c : findTable(QStringLiteral("dak1"))->columns)
        columns << c.name;
    const QString list = columns.join(',');
    ListQuery q;
    QStringList parts;
    for (int m = 1; m <= 12; ++m) {
        const QString f = QStringLiteral(":f%1").arg(m), t = QStringLiteral(":t%1").arg(m), k = QStringLiteral(":k%1").arg(m);
        parts << QStringLiteral("select %1 from %2 where CBRQ >= %3 and CBRQ < %4 and %5 = %6")
                     .arg(list, monthTable(QStringLiteral("dak"), m), f, t, keyColumn, k);
        q.binds.insert(f, db.dateValue(from));
        q.binds.insert(t, db.dateValue(to.addDays(1)));
        q.binds.insert(k, key);
    }
    q.sql = parts.join(QStringLiteral(" union ")) + QStringLiteral(" order by CBRQ nulls first");
    return q;
}

QList<HistoryPoint> historyPoints(const QList<QVariantMap>& rows, Money* total)
{
    QList<HistoryPoint> points;
    Money sum;
    for (const QVariantMap& r : rows) {
        const QDate day = Db::toDate(r.value("cbrq"));
        const QVariant v = r.value("byys");
        const Money volume = v.isNull() ? Money() : Money::fromDouble(v.toDouble(), Rounding::HalfAwayFromZero);
        points.append({QStringLiteral("%1年%2月").arg(day.year()).arg(day.month()), volume});
        sum += volume;
    }
    if (total)
        *total = sum;
    return points;
}

namespace {

class HistorySheet : public RowSource {
public:
    explicit HistorySheet(const QList<QVariantMap>& rows) : rows_(rows) {}
    int fieldCount() const override { return 8; }
    QString fieldName(int field) const override
    {
        static const char* const names[] = {"水表编号", "用户名称", "用户地址", "本月行度", "上月行度", "本月水量", "实收用水", "卫生费"};
        return QString::fromUtf8(names[field]);
    }
    FieldKind fieldKind(int) const override { return FieldKind::Text; }
    bool first() override { i_ = 0; return i_ < rows_.size(); }
    bool next() override { return ++i_ < rows_.size(); }
    QVariant value(int field) const override { return text(field); }
    QString text(int field) const override
    {
        static const char* const columns[] = {"sbbh", "yhmc", "yhdz", "byxd", "syxd", "byys", "sssl", "wsf"};
        const QVariant v = rows_.at(i_).value(QString::fromLatin1(columns[field]));
        QString t = v.typeId() == QMetaType::Double ? formatPlain(v.toDouble()) : displayText(v).trimmed();
        if (field == 0 && !t.isEmpty())
            t = QStringLiteral("表号：") + t;
        return t;
    }

private:
    const QList<QVariantMap>& rows_;
    int i_ = 0;
};

} // namespace

QString ExportHistorySheet(const QList<QVariantMap>& rows)
{
    const QString path = programPath(QStringLiteral("txt/历史资料.xls"));
    HistorySheet sheet(rows);
    try {
        // Columns 1, 2, 3, 7, 8 and 9 as the sheet has always been laid out, and a taller heading row.
        SheetLayout layout;
        layout.columnWidths = {{0, 16}, {1, 10}, {2, 20}, {6, 10}, {7, 10}, {8, 10}};
        layout.rowHeights = {{0, 20}};
        ExportDataSetToXls(path, true, sheet, layout);
    } catch (const UserError&) {
        throw UserError(QStringLiteral("无法打开Xls文件，请确认已   经安装EXCEL "));
    }
    return path;
}

} // namespace ravik
