#pragma once
// Small helpers of the report tests: rows into any table, a result table read back, a login state.
#include "core/app_context.h"
#include "core/db/db.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

namespace ravik::test {

// Dates and date-times are bound the way the back end stores them.
inline void put(Db& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, marks;
    Binds binds;
    int n = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++n) {
        cols << it.key();
        marks << QStringLiteral(":v%1").arg(n);
        const QVariant v = it.value();
        if (v.typeId() == QMetaType::QDate)
            binds.insert(marks.last(), db.dateValue(v.toDate()));
        else if (v.typeId() == QMetaType::QDateTime)
            binds.insert(marks.last(), db.dateTimeValue(v.toDateTime()));
        else
            binds.insert(marks.last(), v);
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(','), marks.join(',')), binds);
}

// The rows of a statement as "a|b|c" texts: numbers in their shortest form, Null as "-".
inline QStringList rowsOf(Db& db, const QString& sql, const Binds& binds = {})
{
    QStringList out;
    QSqlQuery q = db.query(sql, binds);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                cells << QStringLiteral("-");
            else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                cells << QString::number(v.toDouble(), 'g', 12);
            else
                cells << v.toString().trimmed();
        }
        out << cells.join('|');
    }
    return out;
}

// A login state for windows opened in a test; restored when it goes.
struct ScopedLogin {
    AppContext ctx;
    ScopedLogin(const ConnectionSettings& connection, const QString& department, bool switchOffices)
    {
        ctx.Connection = connection;
        ctx.ConnectionCopy = connection;
        ctx.DepartmentCode = department;
        ctx.RightFlags[13] = switchOffices;
        setAppContext(&ctx);
    }
    ~ScopedLogin() { setAppContext(nullptr); }
};

// A program folder holding our templates, for print tests.
inline void copyTemplates(const ScopedProgramFolder& folder, const QStringList& names)
{
    const QString templates = qEnvironmentVariable("RAVIK_TEMPLATES");
    QDir().mkpath(folder.file(QStringLiteral("报表")));
    for (const QString& n : names)
        QFile::copy(templates + '/' + n, folder.file(QStringLiteral("报表/")) + n);
}

} // namespace ravik::test
