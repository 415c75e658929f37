#pragma once
// Small bill-row fixtures for the customer windows' tests.
#include "core/db/db.h"

#include <QVariantMap>

namespace ravik::test {

// Inserts one sf row: the given columns, and SBBH/BMDM defaults when missing. Answers its rid.
inline qint64 insertBillRow(Db& db, QVariantMap values)
{
    if (!values.contains("SBBH"))
        values.insert("SBBH", QStringLiteral("000001"));
    if (!values.contains("BMDM"))
        values.insert("BMDM", QStringLiteral("2"));
    QStringList cols, marks;
    Binds binds;
    int k = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols << it.key();
        const QString p = QStringLiteral(":v%1").arg(++k);
        marks << p;
        binds.insert(p, it.value());
    }
    db.exec(QStringLiteral("insert into sf (%1) values (%2)").arg(cols.join(','), marks.join(',')), binds);
    return db.scalar(QStringLiteral("select max(rid) from sf")).toLongLong();
}

} // namespace ravik::test
