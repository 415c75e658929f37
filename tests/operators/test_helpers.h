#pragma once
// Shared helpers of the operator, settings and month-end tests.
#include "core/app_context.h"
#include "core/db/db.h"

#include <QStringList>
#include <QVariantMap>

namespace ravik::test {

// A login state for windows opened in a test; restored when it goes.
struct ScopedAppContext {
    AppContext ctx;
    explicit ScopedAppContext(const ConnectionSettings& connection, const QString& department = QStringLiteral("2"))
    {
        ctx.Connection = connection;
        ctx.ConnectionCopy = connection;
        ctx.DepartmentCode = department;
        setAppContext(&ctx);
    }
    ~ScopedAppContext() { setAppContext(nullptr); }
};

// Appends a row with the given columns (names as in the schema); returns its rid.
qint64 insertRow(Db& db, const QString& table, const QVariantMap& values);

// Every column of the schema's table for the rows matching the condition, ordered by rid; keys are
// lower-case column names.
QList<QVariantMap> readRows(Db& db, const QString& table, const QString& where = QStringLiteral("1=1"),
                            const Binds& binds = {});

// Every business column of every row, as texts, for "nothing changed" comparisons.
QStringList snapshot(Db& db, const QString& table);

} // namespace ravik::test
