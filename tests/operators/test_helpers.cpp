/*
 * Builds SQL at run time so tests can seed rows and compare table contents. The snapshot goes
 * through the row reader, so both see the same columns in rid order. Table names, column names and
 * conditions enter the SQL as text; only values are bound.
 */
#include "tests/operators/test_helpers.h"

#include "core/db/schema.h"

#include <QSqlRecord>

namespace ravik::test {

qint64 insertRow(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, holders;
    Binds binds;
    int n = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        cols << it.key();
        // Two columns give "values (:v0,:v1)", each bound under its own placeholder.
        holders << QStringLiteral(":v%1").arg(n);
        const QVariant v = it.value();
        binds.insert(holders.last(), v.typeId() == QMetaType::QDate ? db.dateValue(v.toDate()) : v);
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(','), holders.join(',')), binds);
    // This is the new row's rid only if rids grow and nothing else inserts in between.
    return db.scalar(QStringLiteral("select max(rid) from %1").arg(table)).toLongLong();
}

QList<QVariantMap> readRows(Db& db, const QString& table, const QString& where, const Binds& binds)
{
    const QStringList cols = businessColumns(table);
    QSqlQuery q = db.query(QStringLiteral("select %1 from %2 where %3 order by rid").arg(cols.join(','), table, where), binds);
    QList<QVariantMap> rows;
    while (q.next()) {
        QVariantMap r;
        for (int i = 0; i < cols.size(); ++i)
            r.insert(cols[i].toLower(), q.value(i));
        rows << r;
    }
    return rows;
}

QStringList snapshot(Db& db, const QString& table)
{
    QStringList out;
    for (const QVariantMap& r : readRows(db, table)) {
        QStringList cells;
        // The map iterates in key order, so equal rows give equal strings, and a null stays
        // distinct from an empty text: "a=|b=<null>".
        for (auto it = r.constBegin(); it != r.constEnd(); ++it)
            cells << it.key() + '=' + (it.value().isNull() ? QStringLiteral("<null>") : it.value().toString());
        out << cells.join('|');
    }
    return out;
}

} // namespace ravik::test
