// xls_export [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times the worksheet export of 65535 bill rows x 20 columns (texts, integers, floating values
// and dates) out of a data set of N rows (default 65535) on SQLite and, when a server is named
// (--pg, or RAVIK_TEST_PG), on PostgreSQL. A sheet has 65536 rows, one of them the header: the
// export refuses a larger data set, so the query takes the first 65535. The floor runs the same
// query and reads every value of every row without writing.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "core/db/schema.h"
#include "core/export/xls_export.h"
#include "core/platform/time_zone.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace ravik;

namespace {

const QString kSelect = QStringLiteral(
    "select YHBH,XLBH,SBBH,sbdz,YHMC,YHDZ,YHDH,LHRQ,YSXZ,SKFS,SFDJ,ZNJ,ZNYF,BYSF,SSJE,SFRQ,SFBZ,CBRQ,SYXD,BYXD"
    " from sf order by rid limit 65535");

void benchOne(const char* name, Db& db, int rows, int rounds, const QString& file)
{
    bench::DatasetPlan plan;
    plan.customers = rows;
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    bench::freshen(db);

    long long sink = 0;
    const auto t = bench::alternate(
        rounds, [] {},
        {[&] {
             QSqlQuery q = db.query(kSelect);
             const int fields = q.record().count();
             while (q.next())
                 for (int f = 0; f < fields; ++f)
                     sink += q.value(f).isNull() ? 0 : 1;
         },
         [&] {
             QSqlQuery q = db.query(kSelect);
             ExportDataSetToXls(file, true, q);
         }});
    std::printf("xls_export %-10s rows=65535 of %d columns=20 file=%lld bytes (alternated; floor: the same rows read, not written)\n",
                name, stats.rows, QFileInfo(file).size());
    bench::printRatio("export", t[1], "read", t[0]);
    if (sink < 0)
        std::printf("%lld\n", sink);
}

} // namespace

int main(int argc, char** argv)
{
    readTimeZoneOnce(); // as the program does
    QCoreApplication app(argc, argv);
    int rows = 65535;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("xls_export").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("export.xls"));
    try {
        bench::onEachBackEnd(QStringLiteral("xls_export"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { benchOne(backEnd, db, rows, rounds, file); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "xls_export: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
