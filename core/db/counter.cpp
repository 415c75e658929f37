#include "core/db/counter.h"

#include "core/db/db.h"
#include "core/db/dialect.h"

#include <QRegularExpression>

namespace ravik {

namespace {

// Names are spliced into the statement, so only plain identifiers pass.
const QString& checkedName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch())
        throw UserError(QStringLiteral("非法的计数器名称：%1").arg(name));
    return name;
}

qint64 parseCounter(const CounterRow& row, const QVariant& value)
{
    if (value.isNull())
        return 0;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw UserError(QStringLiteral("%1.%2 的值“%3”不是有效的编号").arg(row.table, row.numberColumn, text));
    return n;
}

} // namespace

CounterRow departmentCounter(const QString& departmentCode, const QString& column)
{
    return CounterRow{QStringLiteral("BMJL"), column,
                      {{QStringLiteral("BMDM"), departmentCode}, {QStringLiteral("BMSM"), QStringLiteral("营业")}}};
}

std::optional<TakenNumbers> takeNextNumbers(Db& db, const CounterRow& row, int count)
{
    if (count < 1)
        throw UserError(QStringLiteral("编号数量必须大于0"));
    const QString table = checkedName(row.table);
    const QString column = checkedName(row.numberColumn);
    QString where;
    Binds binds;
    for (int i = 0; i < row.match.size(); ++i) {
        const QString param = QStringLiteral(":k%1").arg(i);
        where += (i == 0 ? QStringLiteral(" where ") : QStringLiteral(" and ")) + checkedName(row.match[i].first)
            + QStringLiteral(" = ") + param;
        binds.insert(param, row.match[i].second);
    }

    // Inside the caller's transaction the numbers share its fate; otherwise ours.
    std::optional<Transaction> own;
    if (!db.inTransaction())
        own.emplace(db);

    QSqlQuery q = db.query(QStringLiteral("select rid, %1 from %2%3 order by rid limit 1%4")
                               .arg(column, table, where, db.dialect().rowLockSuffix()),
                           binds);
    if (!q.next())
        return std::nullopt;
    const QVariant rid = q.value(0);
    TakenNumbers taken;
    taken.first = parseCounter(row, q.value(1));
    taken.next = taken.first + count;
    q.finish();
    db.exec(QStringLiteral("update %1 set %2 = :v where rid = :rid").arg(table, column),
            {{QStringLiteral(":v"), QString::number(taken.next)}, {QStringLiteral(":rid"), rid}});
    if (own)
        own->commit();
    return taken;
}

QString takeNextNumber(Db& db, const CounterRow& row, int width)
{
    const std::optional<TakenNumbers> taken = takeNextNumbers(db, row, 1);
    if (!taken)
        return QString();
    return QString::number(taken->first).rightJustified(width, QLatin1Char('0'));
}

} // namespace ravik
