#include "charging/late_fees.h"

#include "core/db/db.h"
#include "core/db/dialect.h"
#include "core/main_window/main_window_operations.h"
#include "core/platform/clock.h"
#include "core/util/user_error.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>
#include <vector>

namespace ravik {

namespace {

// Floating column values are taken at their decimal value, to four decimals.
Money column(double v) { return Money::fromDouble(v, Rounding::HalfAwayFromZero); }

const char* const kQualifying = "znyf>0 and (skfs=1 OR skfs=2) and sfbz=0";

// The columns an amount due adds up besides the water fee and the late fee.
const char* const kOtherCharges[] = {"AQF", "AQQF", "AQZNJ", "WSCLF", "WSCQF", "WSCZNJ", "WSF",
                                     "WSQF", "WSZNJ", "CZF", "FJF", "XFJE", "XFQF"};

[[noreturn]] void fail(const QSqlQuery& q)
{
    QString text = q.lastError().databaseText().trimmed();
    if (text.isEmpty())
        text = q.lastError().text().trimmed();
    throw DbError(systemErrorText(text));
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

// SQLite: settleLateFeeRow itself, as the SQL function ravik_late_fee(rate, minimum, QFSL, SFDJ,
// ZNJ) giving the new ZNJ, or with SSSL and the other charges after them, the new SSJE. The rate
// and the minimum come in as ten-thousandths; an empty column counts as 0.
void lateFeeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    LateFeeRowValues v;
    double* fields[] = {&v.QFSL, &v.SFDJ, &v.ZNJ, &v.SSSL, &v.AQF, &v.AQQF, &v.AQZNJ, &v.WSCLF, &v.WSCQF,
                        &v.WSCZNJ, &v.WSF, &v.WSQF, &v.WSZNJ, &v.CZF, &v.FJF, &v.XFJE, &v.XFQF};
    for (int i = 2; i < argc; ++i)
        *fields[i - 2] = sqlite3_value_double(argv[i]);
    try {
        const LateFeeRowResult r = settleLateFeeRow(v, Money::fromRaw(sqlite3_value_int64(argv[0])),
                                                    Money::fromRaw(sqlite3_value_int64(argv[1])));
        sqlite3_result_double(context, (argc == 5 ? r.znj : r.ssje).toDouble());
    } catch (const UserError& e) {
        sqlite3_result_error(context, e.message().toUtf8().constData(), -1);
    } catch (...) { // nothing may unwind through SQLite
        sqlite3_result_error_nomem(context);
    }
}

QString sqliteSetClause(Db& db)
{
    const QVariant handle = db.handle().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("SQLite 连接不可用"));
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    // Given once per connection: SQLite refuses to replace a function while statements are open.
    sqlite3_stmt* probe = nullptr;
    const bool given = sqlite3_prepare_v2(connection, "select ravik_late_fee(0,0,0,0,0)", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    for (int args : {5, 19})
        if (!given && sqlite3_create_function(connection, "ravik_late_fee", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    lateFeeFunction, nullptr, nullptr) != SQLITE_OK)
            throw DbError(systemErrorText(QString::fromUtf8(sqlite3_errmsg(connection))));
    QString ssje = QStringLiteral("ravik_late_fee(:rate,:min,QFSL,SFDJ,ZNJ,SSSL");
    for (const char* c : kOtherCharges)
        ssje += QLatin1Char(',') + QLatin1String(c);
    return QStringLiteral("ZNJ=ravik_late_fee(:rate,:min,QFSL,SFDJ,ZNJ),SSJE=%1)").arg(ssje);
}

// PostgreSQL: the same arithmetic, in whole ten-thousandths. A double taken to four decimals is
// its value to 15 significant digits (as Money::fromDouble and the server's cast to numeric take
// it), rounded half away from zero. Where the double times 10000 lies within 0.4 of a whole
// number, as every amount kept to the cent does, that whole number is the answer and floating
// point finds it: the 15-digit value differs from the double by far less than the 0.1 left. Any
// other value (and any beyond 10^8) goes through the server's exact decimals as before.
QString serverSetClause()
{
    const auto tenThousandths = [](const QString& value) {
        const QString x = QStringLiteral("(%1)").arg(value);
        return QStringLiteral("(case when abs(%1) < 1e8 and abs(%1*10000 - round(%1*10000)) < 0.4 then cast(round(%1*10000) as bigint)"
                              " else cast(round(cast(%1 as numeric),4)*10000 as bigint) end)")
            .arg(x);
    };
    const auto column = [&](const QString& c) { return tenThousandths(QStringLiteral("coalesce(%1,0)").arg(c)); };
    const QString fee = QStringLiteral("greatest(%1, cast(:min as bigint))")
                            .arg(tenThousandths(QStringLiteral(
                                "coalesce(QFSL,0)*coalesce(SFDJ,0)*(cast(:rate as double precision)/10000)")));
    // To whole cents, half away from zero (bigint division cuts towards zero).
    const QString sum = QStringLiteral("(%1+%2)").arg(column(QStringLiteral("ZNJ")), fee);
    const QString znj = QStringLiteral("(case when %1 >= 0 then (%1+50)/100*100 else -((50-%1)/100*100) end)").arg(sum);
    QString ssje = tenThousandths(QStringLiteral("coalesce(SSSL,0)*coalesce(SFDJ,0)")) + QLatin1Char('+') + znj;
    for (const char* c : kOtherCharges)
        ssje += QLatin1Char('+') + column(QString::fromLatin1(c));
    return QStringLiteral("ZNJ=cast(%1 as double precision)/10000,SSJE=cast(%2 as double precision)/10000").arg(znj, ssje);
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

    // The rows never leave the database: each update charges the qualifying rows of one stretch
    // of rid, so the gauge moves between statements. The update re-checks every row, so a row
    // paid at the counter meanwhile (on the server) is left alone. By default the stretches are
    // cut from the span of rid, which the key gives without reading the rows; a caller naming a
    // number of rows per statement gets stretches of exactly that many qualifying rows.
    struct Stretch {
        qint64 first, last;
    };
    std::vector<Stretch> stretches;
    if (options.batchRows > 0) {
        std::vector<qint64> rids;
        QSqlQuery q = db.query(QStringLiteral("select rid from sf where %1 order by rid").arg(QLatin1String(kQualifying)));
        while (q.next())
            rids.push_back(q.value(0).toLongLong());
        for (size_t done = 0; done < rids.size(); done += size_t(options.batchRows))
            stretches.push_back({rids[done], rids[std::min(rids.size(), done + size_t(options.batchRows)) - 1]});
    } else {
        QSqlQuery q = db.query(QStringLiteral("select min(rid), max(rid) from sf"));
        if (q.next() && !q.value(0).isNull()) {
            const qint64 first = q.value(0).toLongLong(), last = q.value(1).toLongLong();
            // About one row in six qualifies: some 20,000 rows a statement.
            const qint64 count = std::max<qint64>(1, (last - first + 1 + 119999) / 120000);
            const qint64 width = (last - first + count) / count;
            for (qint64 lo = first; lo <= last; lo += width)
                stretches.push_back({lo, std::min(last, lo + width - 1)});
        }
    }
    QSqlQuery update(db.handle());
    const QString set = db.backend() == Backend::Postgres ? serverSetClause() : sqliteSetClause(db);
    if (!update.prepare(QStringLiteral("update sf set %1 where %2 and rid>=:first and rid<=:last")
                            .arg(set, QLatin1String(kQualifying))))
        fail(update);
    int charged = 0;
    for (size_t i = 0; i < stretches.size(); ++i) {
        update.bindValue(QStringLiteral(":rate"), qint64(lateFeeRate.raw()));
        update.bindValue(QStringLiteral(":min"), qint64(minLateFee.raw()));
        update.bindValue(QStringLiteral(":first"), stretches[i].first);
        update.bindValue(QStringLiteral(":last"), stretches[i].last);
        if (!update.exec())
            fail(update);
        charged += update.numRowsAffected();
        if (progress && charged > 0) // a run that charges nothing leaves the gauge alone
            progress(int((i + 1) * 100 / stretches.size()));
    }
    update.finish();

    db.exec(QStringLiteral("insert into znjjl (jssj, jsrq, jsbz) values (:a, :b, :c)"),
            {{QStringLiteral(":a"), now.time().toString(QStringLiteral("H:mm:ss"))},
             {QStringLiteral(":b"), db.dateValue(now.date())},
             {QStringLiteral(":c"), QStringLiteral("1")}});
    tx.commit();
    return {true, charged};
}

} // namespace ravik
