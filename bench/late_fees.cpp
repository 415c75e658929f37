// late_fees [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times SettleLateFees on the synthetic data set of N bill rows (default 100000; about one in six
// qualifies) on
// SQLite and, when a server is named (--pg, or RAVIK_TEST_PG), on PostgreSQL, beside the floor:
// one set-based UPDATE doing the same arithmetic on the same rows, committed, and the strict floor
// doing it in plain double precision. The runs alternate, each from the same fresh copy.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/peak_memory.h"
#include "charging/late_fees.h"
#include "core/db/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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

// The synthetic data set of `rows` bill rows; returns how many of them the settlement charges.
int prepare(Db& db, int rows)
{
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer t;
    t.start();
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    const int qualifying = db.scalar(QStringLiteral("select count(*) from sf where %1").arg(QLatin1String(kQualifying))).toInt();
    std::printf("  data set: %d bill rows, %d qualifying, made in %.1f s\n", stats.rows, qualifying,
                double(t.elapsed()) / 1000.0);
    return qualifying;
}

void run(const char* name, Db& db, int rows, int rounds)
{
    std::printf("%s\n", name);
    const int qualifying = prepare(db, rows);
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
                                         if (!r.ran || r.rows != qualifying)
                                             throw DbError(QStringLiteral("the settlement charged %1 rows").arg(r.rows));
                                     }});
    std::printf("  alternated, %d runs each, each from the same fresh copy\n", rounds);
    bench::printRatio("SettleLateFees", t[2], "floor (round)", t[0]);
    bench::printRatio("SettleLateFees", t[2], "strict floor (double)", t[1]);
    bench::printPeakRss();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("late_fees").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    try {
        bench::onEachBackEnd(QStringLiteral("late_fees"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds); });
    } catch (const DbError& e) {
        std::fprintf(stderr, "late_fees: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
