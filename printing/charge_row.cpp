/*
 * Copies a database record into a map keyed by lower-case column name and reads it back as a
 * number, trimmed text or plain decimal text; locked() fetches one row afresh, under its lock, for
 * callers about to change it.
 */
#include "printing/charge_row.h"

#include "core/db/dialect.h"
#include "core/text/number_format.h"

#include <QSqlQuery>

namespace ravik {

std::optional<ChargeRow> ChargeRow::locked(Db& db, const QString& table, const QVariant& rid, const QString& condition,
                                           Binds binds)
{
    // The row id takes the name :r, so `condition` must not use :r for a value of its own.
    binds.insert(QStringLiteral(":r"), rid);
    QSqlQuery q = db.query(QStringLiteral("select * from %1 where rid=:r and %2%3")
                               .arg(table, condition, db.dialect().rowLockSuffix()),
                           binds);
    if (!q.next())
        return std::nullopt;
    return fromRecord(q.record());
}

ChargeRow::ChargeRow(const QVariantMap& values)
{
    // Keys differing only in case fall together; the last in map order wins.
    for (auto it = values.begin(); it != values.end(); ++it)
        values_.insert(it.key().toLower(), it.value());
}

ChargeRow ChargeRow::fromRecord(const QSqlRecord& record)
{
    ChargeRow row;
    for (int i = 0; i < record.count(); ++i)
        row.values_.insert(record.fieldName(i).toLower(), record.value(i));
    return row;
}

QVariant ChargeRow::value(const QString& column) const
{
    return values_.value(column.toLower());
}

bool ChargeRow::isNull(const QString& column) const
{
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

double ChargeRow::number(const QString& column) const
{
    return isNull(column) ? 0.0 : value(column).toDouble();
}

QString ChargeRow::text(const QString& column) const
{
    return isNull(column) ? QString() : value(column).toString().trimmed();
}

QString ChargeRow::plain(const QString& column) const
{
    return isNull(column) ? QString() : formatPlain(value(column).toDouble());
}

void ChargeRow::set(const QString& column, const QVariant& value)
{
    values_.insert(column.toLower(), value);
}

} // namespace ravik
