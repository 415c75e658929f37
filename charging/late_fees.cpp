#include "charging/late_fees.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/main_window/main_window_operations.h"
#include "core/platform/clock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <vector>

namespace ravik {

namespace {

// Floating column values are taken at their decimal value, to four decimals.
Money column(double v) { return Money::fromDouble(v, Rounding::HalfAwayFromZero); }

struct PendingRow {
    qint64 rid = 0;
    LateFeeRowResult values;
};

const char* const kQualifying = "znyf>0 and (skfs=1 OR skfs=2) and sfbz=0";
const char* const kSelect =
    "select rid, QFSL, SFDJ, ZNJ, SSSL, AQF, AQQF, AQZNJ, WSCLF, WSCQF, WSCZNJ, WSF, WSQF, WSZNJ, CZF, FJF, XFJE, XFQF "
    "from sf where %1 order by rid";

QString batchStatement(size_t rows)
{
    // The new values travel as a list joined on rid, one statement per batch.
    QString sql = QStringLiteral("with v(rid, znj, ssje) as (values ");
    for (size_t i = 0; i < rows; ++i) {
        if (i)
            sql += QLatin1Char(',');
        sql += QLatin1String("(cast(? as bigint), cast(? as double precision), cast(? as double precision))");
    }
    sql += QLatin1String(") update sf set ZNJ = v.znj, SSJE = v.ssje from v where sf.rid = v.rid");
    return sql;
}

[[noreturn]] void fail(const QSqlQuery& q)
{
    QString text = q.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = q.lastError().text().trimmed();
    throw DbError(text);
}

// Positional values: named ones cost a name lookup per value, which adds up over large batches.
void writeBatch(QSqlQuery& q, const std::vector<PendingRow>& rows, size_t from, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const PendingRow& r = rows[from + i];
        q.bindValue(int(3 * i), r.rid);
        q.bindValue(int(3 * i + 1), r.values.znj.toDouble());
        q.bindValue(int(3 * i + 2), r.values.ssje.toDouble());
    }
    if (!q.exec())
        fail(q);
}

} // namespace

LateFeeRowResult settleLateFeeRow(const LateFeeRowValues& r, Money lateFeeRate, Money minLateFee)
{
    // The fee is worked out in floating point and taken to four decimals, nearest.
    Money fee = Money::fromDouble(r.QFSL * r.SFDJ * lateFeeRate.toDouble(), Rounding::HalfAwayFromZero);
    if (minLateFee > fee)
        fee = minLateFee;
    // The late fee is kept as its "0.00" text.
    const Money znj = (column(r.ZNJ) + fee).roundedTo(2, Rounding::HalfAwayFromZero);
    Money ssje = Money::fromDouble(r.SSSL * r.SFDJ, Rounding::HalfAwayFromZero) + znj;
    for (double v : {r.AQF, r.AQQF, r.AQZNJ, r.WSCLF, r.WSCQF, r.WSCZNJ, r.WSF, r.WSQF, r.WSZNJ, r.CZF, r.FJF, r.XFJE, r.XFQF})
        ssje += column(v);
    return {znj, ssje};
}

namespace {

// The client's way (SQLite): rows read, worked out by settleLateFeeRow, written back in batches.
int settleRowByRow(Db& db, Money lateFeeRate, Money minLateFee, const std::function<void(int)>& progress,
                   size_t batch)
{
    // The transaction holds the database's write lock, so the rows cannot change before they
    // are written back.
    QSqlQuery q = db.query(QString::fromLatin1(kSelect).arg(QLatin1String(kQualifying)));
    std::vector<PendingRow> rows;
    while (q.next()) {
        LateFeeRowValues v;
        double* fields[] = {&v.QFSL, &v.SFDJ, &v.ZNJ, &v.SSSL, &v.AQF, &v.AQQF, &v.AQZNJ, &v.WSCLF, &v.WSCQF,
                            &v.WSCZNJ, &v.WSF, &v.WSQF, &v.WSZNJ, &v.CZF, &v.FJF, &v.XFJE, &v.XFQF};
        for (int i = 0; i < 17; ++i)
            *fields[i] = q.value(i + 1).toDouble();
        rows.push_back({q.value(0).toLongLong(), settleLateFeeRow(v, lateFeeRate, minLateFee)});
    }
    q.finish();

    std::unique_ptr<QSqlQuery> statement;
    size_t prepared = 0;
    for (size_t done = 0; done < rows.size();) {
        const size_t n = std::min(batch, rows.size() - done);
        if (!statement || prepared != n) {
            statement = std::make_unique<QSqlQuery>(db.handle());
            if (!statement->prepare(batchStatement(n)))
                fail(*statement);
            prepared = n;
        }
        writeBatch(*statement, rows, done, n);
        done += n;
        if (progress)
            progress(int(done * 100 / rows.size()));
    }
    return int(rows.size());
}

// settleLateFeeRow's arithmetic in the server's exact decimals: a double cast to numeric takes
// its value to 15 significant digits, as Money::fromDouble does, and numeric round() rounds half
// away from zero. The rate and the minimum come in as ten-thousandths.
QString serverSetClause()
{
    const auto decimal = [](const QString& column) {
        return QStringLiteral("round(cast(coalesce(%1,0) as numeric),4)").arg(column);
    };
    const QString fee = QStringLiteral(
        "greatest(round(cast(coalesce(QFSL,0)*coalesce(SFDJ,0)*(cast(:rate as double precision)/10000) as numeric),4),"
        " cast(:min as numeric)/10000)");
    const QString znj = QStringLiteral("round(%1+%2,2)").arg(decimal(QStringLiteral("ZNJ")), fee);
    QString ssje = QStringLiteral("round(cast(coalesce(SSSL,0)*coalesce(SFDJ,0) as numeric),4)+") + znj;
    for (const char* c : {"AQF", "AQQF", "AQZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF", "WSQF", "WSZNJ", "CZF", "FJF", "XFJE", "XFQF"})
        ssje += QLatin1Char('+') + decimal(QString::fromLatin1(c));
    return QStringLiteral("ZNJ=cast(%1 as double precision),SSJE=cast(%2 as double precision)").arg(znj, ssje);
}

// The server's way (PostgreSQL): the rows never leave the server. Each statement charges the
// qualifying rows of one stretch of rid, so the gauge moves between statements; a row that
// stopped qualifying meanwhile (paid at the counter) is re-checked by the update and left alone.
int settleOnServer(Db& db, Money lateFeeRate, Money minLateFee, const std::function<void(int)>& progress,
                   size_t batch)
{
    std::vector<qint64> rids;
    {
        QSqlQuery q(db.handle());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select rid from sf where %1 order by rid").arg(QLatin1String(kQualifying))))
            fail(q);
        while (q.next())
            rids.push_back(q.value(0).toLongLong());
    }
    QSqlQuery update(db.handle());
    if (!update.prepare(QStringLiteral("update sf set %1 where %2 and rid>=:first and rid<=:last")
                            .arg(serverSetClause(), QLatin1String(kQualifying))))
        fail(update);
    int charged = 0;
    for (size_t done = 0; done < rids.size();) {
        const size_t n = std::min(batch, rids.size() - done);
        update.bindValue(QStringLiteral(":rate"), qint64(lateFeeRate.raw()));
        update.bindValue(QStringLiteral(":min"), qint64(minLateFee.raw()));
        update.bindValue(QStringLiteral(":first"), rids[done]);
        update.bindValue(QStringLiteral(":last"), rids[done + n - 1]);
        if (!update.exec())
            fail(update);
        charged += update.numRowsAffected();
        done += n;
        if (progress)
            progress(int(done * 100 / rids.size()));
    }
    return charged;
}

} // namespace

LateFeeSettlementResult SettleLateFees(Db& db, Money lateFeeRate, Money minLateFee,
                                       const std::function<void(int)>& progress,
                                       const LateFeeSettlementOptions& options)
{
    const QDateTime now = Clock::instance().now();
    Transaction tx(db);
    // The day's row is the guard between workstations: keep other settlements out of znjjl
    // until this one has committed, even when no bill row qualifies today. A second workstation
    // waits here (SQLite: for the transaction's write lock) and then finds the day's row.
    if (const QString lock = db.dialect().lockTableStatement(QStringLiteral("znjjl")); !lock.isEmpty())
        db.exec(lock);
    if (lateFeesSettledOn(db, now.date()))
        return {}; // rolled back: nothing charged

    const bool server = db.backend() == Backend::Postgres;
    // Many rows per statement; the server's stretches are larger, as their statement is short.
    const size_t batch = size_t(options.batchRows > 0 ? options.batchRows : server ? 20000 : 500);
    const int rows = server ? settleOnServer(db, lateFeeRate, minLateFee, progress, batch)
                            : settleRowByRow(db, lateFeeRate, minLateFee, progress, batch);

    db.exec(QStringLiteral("insert into znjjl (jssj, jsrq, jsbz) values (:a, :b, :c)"),
            {{QStringLiteral(":a"), now.time().toString(QStringLiteral("H:mm:ss"))},
             {QStringLiteral(":b"), db.dateValue(now.date())},
             {QStringLiteral(":c"), QStringLiteral("1")}});
    tx.commit();
    return {true, rows};
}

} // namespace ravik
