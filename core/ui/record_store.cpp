#include "core/ui/record_store.h"

#include "core/db/schema.h"
#include "core/text/money.h"
#include "core/text/number_format.h"
#include "core/ui/query_table.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <limits>

namespace ravik {

QString labelName(const QString& label)
{
    QString s = label;
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x3000));
    while (s.endsWith(QChar(0xFF1A)) || s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

namespace {

const ColumnDef& columnOf(const QString& table, const QString& column)
{
    const TableDef* t = findTable(table);
    const ColumnDef* c = t ? t->column(column) : nullptr;
    if (!c)
        throw UserError(QStringLiteral("表%1没有列%2").arg(table, column));
    return *c;
}

bool isText(ColumnType t) { return t == ColumnType::VarChar || t == ColumnType::Char || t == ColumnType::Text; }
bool isWhole(ColumnType t) { return t == ColumnType::SmallInt || t == ColumnType::Int || t == ColumnType::Numeric; }

void checkWhole(const ColumnDef& c, qint64 n, const QString& name)
{
    qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    if (c.type == ColumnType::SmallInt) {
        lo = -32768;
        hi = 32767;
    }
    if (n < lo || n > hi)
        throw UserError(QStringLiteral("%1必须是%2到%3之间的整数！").arg(name).arg(lo).arg(hi));
}

} // namespace

QString CodeBeforeDash(const QString& text)
{
    if (text.isEmpty())
        return {};
    const int dash = text.indexOf(QLatin1Char('-'), 1);
    return dash < 0 ? text : text.left(dash);
}

QVariant columnValueFromText(const QString& table, const QString& column, const QString& text, const QString& label)
{
    const ColumnDef& c = columnOf(table, column);
    const QString name = labelName(label);
    if (isText(c.type)) {
        checkColumnValue(table, column, text, label);
        return text;
    }
    if (isWhole(c.type)) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw UserError(QStringLiteral("%1必须是整数！").arg(name));
        checkWhole(c, n, name);
        return c.type == ColumnType::Numeric ? QVariant(n) : QVariant(int(n));
    }
    if (c.type == ColumnType::Float) {
        const std::optional<Money> m = Money::parse(text, Rounding::HalfAwayFromZero);
        if (!m)
            throw UserError(QStringLiteral("%1必须是数字！").arg(name));
        return m->toDouble();
    }
    return text; // dates are not typed into these windows
}

void checkColumnValue(const QString& table, const QString& column, const QVariant& value, const QString& label)
{
    const ColumnDef& c = columnOf(table, column);
    if (value.isNull())
        return;
    const QString name = labelName(label);
    if (isText(c.type)) {
        if (c.width > 0 && value.toString().size() > c.width)
            throw UserError(QStringLiteral("%1不能超过%2个字符！").arg(name).arg(c.width));
    } else if (isWhole(c.type)) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || d != double(qint64(d)))
            throw UserError(QStringLiteral("%1必须是整数！").arg(name));
        checkWhole(c, qint64(d), name);
    } else if (c.type == ColumnType::Float) {
        bool ok = false;
        value.toDouble(&ok);
        if (!ok)
            throw UserError(QStringLiteral("%1必须是数字！").arg(name));
    }
}

qint64 insertRecord(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, holders;
    Binds binds;
    int n = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        checkColumnValue(table, it.key(), it.value(), it.key());
        cols << it.key();
        holders << QStringLiteral(":v%1").arg(n);
        binds.insert(holders.last(), it.value());
    }
    QSqlQuery q = db.query(QStringLiteral("insert into %1 (%2) values (%3) returning rid")
                               .arg(table, cols.join(QLatin1Char(',')), holders.join(QLatin1Char(','))),
                           binds);
    if (!q.next())
        throw DbError(QStringLiteral("新行没有编号"));
    return q.value(0).toLongLong();
}

void updateRecord(Db& db, const QString& table, qint64 rid, const QVariantMap& values)
{
    if (values.isEmpty())
        return;
    QStringList sets;
    Binds binds{{QStringLiteral(":rid"), rid}};
    int n = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        checkColumnValue(table, it.key(), it.value(), it.key());
        const QString holder = QStringLiteral(":v%1").arg(n);
        sets << it.key() + QLatin1Char('=') + holder;
        binds.insert(holder, it.value());
    }
    db.exec(QStringLiteral("update %1 set %2 where rid=:rid").arg(table, sets.join(QLatin1Char(','))), binds);
}

void deleteRecord(Db& db, const QString& table, qint64 rid)
{
    db.exec(QStringLiteral("delete from %1 where rid=:rid").arg(table), {{QStringLiteral(":rid"), rid}});
}

QList<QVariantMap> readRecords(Db& db, const QString& sql, const Binds& binds)
{
    QSqlQuery q = db.query(sql, binds);
    // The names once, not per row: a long list spent most of its time on them.
    QStringList names;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i).toLower();
    QList<QVariantMap> rows;
    while (q.next()) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], q.value(i));
        rows << row;
    }
    return rows;
}

QVariantMap readRecord(Db& db, const QString& table, qint64 rid)
{
    const QList<QVariantMap> rows = readRecords(db, QStringLiteral("select * from %1 where rid=:rid").arg(table),
                                                {{QStringLiteral(":rid"), rid}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QString valueText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return formatPlain(value.toDouble());
    return displayText(value);
}

} // namespace ravik
