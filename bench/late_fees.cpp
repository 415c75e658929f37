// late_fees [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times SettleLateFees on N qualifying bill rows (default 100000) of the synthetic data set on
// SQLite and, when a server is named (--pg, or RAVIK_TEST_PG), on PostgreSQL, beside the floor:
// one set-based UPDATE doing the same arithmetic on the same rows, committed, and the strict floor
// doing it in plain double precision. The runs alternate, each from the same fresh copy.
#include "bench/alternate.h"
#include "bench/dataset.h"
#include "charging/late_fees.h"
#include "core/db/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace ravik;

namespace {

const char* const kQualifying = "znyf>0 and (skfs=1 OR skfs=2) and sfbz=0";

// The same arithmetic in one statement: fee at least the minimum, late fee to cents, amount due.
const char* const kFloor =
    "update sf set ZNJ = round(ZNJ + (case when cast(:m as double precision) > round(QFSL*SFDJ*cast(:r as double precision), 4)"
    " then cast(:m as double precision) else round(QFSL*SFDJ*cast(:r as double precision), 4) end), 2),"
    " SSJE = SSSL*SFDJ + round(ZNJ + (case when cast(:m as double precision) > round(QFSL*SFDJ*cast(:r as double precision), 4)"
    " then cast(:m as double precision) else round(QFSL*SFDJ*cast(:r as double precision), 4) end), 2)"
    " + AQF + AQQF + AQZNJ + WSCLF + WSCQF + WSCZNJ + WSF + WSQF + WSZNJ + CZF + FJF + XFJE + XFQF"
    " where znyf>0 and (skfs=1 OR skfs=2) and sfbz=0";

// The strict floor: the same arithmetic in plain double precision, without round() (which goes
// through numeric on PostgreSQL).
const char* const kStrictFloor =
    "update sf set ZNJ = ZNJ + (case when cast(:m as double precision) > QFSL*SFDJ*cast(:r as double precision)"
    " then cast(:m as double precision) else QFSL*SFDJ*cast(:r as double precision) end),"
    " SSJE = SSSL*SFDJ + ZNJ + (case when cast(:m as double precision) > QFSL*SFDJ*cast(:r as double precision)"
    " then cast(:m as double precision) else QFSL*SFDJ*cast(:r as double precision) end)"
    " + AQF + AQQF + AQZNJ + WSCLF + WSCQF + WSCZNJ + WSF + WSQF + WSZNJ + CZF + FJF + XFJE + XFQF"
    " where znyf>0 and (skfs=1 OR skfs=2) and sfbz=0";

ConnectionSettings postgresServer(const QString& keywords)
{
    return ConnectionSettings::postgresFromKeywords(keywords);
}

// Fills the data set until it holds at least `rows` qualifying rows, then takes the rows past
// the first `rows` (by rid) out of the settlement, so exactly `rows` qualify.
void prepare(Db& db, int rows)
{
    bench::DatasetPlan plan;
    plan.customers = rows * 6 + 1000;
    QElapsedTimer t;
    t.start();
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    if (stats.overdueLateFee < rows)
        throw DbError(QStringLiteral("the data set holds only %1 qualifying rows").arg(stats.overdueLateFee));
    const QVariant last = db.scalar(QStringLiteral("select rid from sf where %1 order by rid limit 1 offset %2")
                                        .arg(QLatin1String(kQualifying))
                                        .arg(rows - 1));
    db.exec(QStringLiteral("update sf set znyf=0 where %1 and rid > :r").arg(QLatin1String(kQualifying)), {{":r", last}});
    std::printf("  data set: %d bill rows, %d qualifying, made in %.1f s\n", stats.rows,
                db.scalar(QStringLiteral("select count(*) from sf where %1").arg(QLatin1String(kQualifying))).toInt(),
                double(t.elapsed()) / 1000.0);
}

void run(const char* name, Db& db, int rows, int rounds)
{
    std::printf("%s\n", name);
    prepare(db, rows);
    const Money rate = Money::fromRaw(5);    // 0.05 %
    const Money minimum = Money::fromCents(1);
    // Every run starts from the same copy of the bill rows, with no day recorded.
    const QString columns = businessColumns(QStringLiteral("sf")).join(',');
    db.exec(QStringLiteral("delete from sftmp"));
    db.exec(QStringLiteral("insert into sftmp (%1) select %1 from sf").arg(columns));
    auto restore = [&] {
        {
            Transaction tx(db);
            db.exec(QStringLiteral("delete from sf"));
            db.exec(QStringLiteral("insert into sf (%1) select %1 from sftmp").arg(columns));
            db.exec(QStringLiteral("delete from znjjl"));
            tx.commit();
        }
        bench::freshen(db);
    };
    auto statement = [&](const char* sql) {
        Transaction tx(db);
        db.exec(QString::fromLatin1(sql), {{":m", minimum.toDouble()}, {":r", rate.toDouble()}});
        tx.commit(); // committed like the settlement
    };
    const auto t = bench::alternate(rounds, restore,
                                    {[&] { statement(kFloor); }, [&] { statement(kStrictFloor); },
                                     [&] {
                                         const LateFeeSettlementResult r = SettleLateFees(db, rate, minimum);
                                         if (!r.ran || r.rows != rows)
                                             throw DbError(QStringLiteral("the settlement charged %1 rows").arg(r.rows));
                                     }});
    std::printf("  alternated, %d runs each, each from the same fresh copy\n", rounds);
    bench::printRatio("SettleLateFees", t[2], "floor (round)", t[0]);
    bench::printRatio("SettleLateFees", t[2], "strict floor (double)", t[1]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int rows = 100000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg = qEnvironmentVariable("RAVIK_TEST_PG");
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--pg") && i + 1 < args.size())
            pg = args[++i];
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--sqlite-only"))
            sqliteOnly = true;
        else {
            std::fprintf(stderr, "usage: late_fees [--rows N] [--rounds R] [--sqlite-only] [--pg \"host=... port=... user=...\"]\n");
            return 2;
        }
    }
    try {
        {
            QTemporaryDir dir;
            ConnectionSettings s;
            s.backend = Backend::Sqlite;
            s.sqliteFile = dir.filePath(QStringLiteral("late_fees.db"));
            Db db(s); // created with the schema
            run("SQLite", db, rows, rounds);
        }
        if (!sqliteOnly && !pg.isEmpty()) {
            ConnectionSettings server = postgresServer(pg);
            server.database = QStringLiteral("postgres");
            const QString name = QStringLiteral("ravik_bench_late_fees");
            {
                Db admin(server);
                admin.exec(QStringLiteral("drop database if exists %1").arg(name));
                admin.exec(QStringLiteral("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0").arg(name));
            }
            {
                ConnectionSettings target = server;
                target.database = name;
                Db db(target);
                createSchema(db);
                run("PostgreSQL", db, rows, rounds);
            }
            Db admin(server);
            admin.exec(QStringLiteral("drop database if exists %1").arg(name));
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "late_fees: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
