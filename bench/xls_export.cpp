// xls_export [ROWS [ROUNDS]]: times the worksheet export of ROWS bill rows (default 65535, the
// most a sheet holds under its header row) x 20 columns (texts, integers, floating values and
// dates) on SQLite and, when RAVIK_TEST_PG names a server ("host=... port=... user=..."), on
// PostgreSQL. The floor runs the same query and reads every value of every row without writing.
#include "bench/alternate.h"
#include "bench/dataset.h"
#include "core/db/schema.h"
#include "core/export/xls_export.h"
#include "core/platform/time_zone.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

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
    std::printf("xls_export %-8s rows=65535 of %d columns=20 file=%lld bytes (alternated; floor: the same rows read, not written)\n",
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
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65535;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("export.xls"));
    try {
        {
            ConnectionSettings s;
            s.backend = Backend::Sqlite;
            s.sqliteFile = dir.filePath(QStringLiteral("bench.db"));
            Db db(s);
            benchOne("sqlite", db, rows, rounds, file);
        }
        const QString pg = qEnvironmentVariable("RAVIK_TEST_PG");
        if (!pg.isEmpty()) {
            const ConnectionSettings server = ConnectionSettings::postgresFromKeywords(pg);
            const QString name = QStringLiteral("ravik_bench_xls_export_%1").arg(::getpid());
            {
                Db admin(server);
                admin.exec(QStringLiteral("drop database if exists %1").arg(name));
                admin.exec(QStringLiteral("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                               .arg(name));
            }
            {
                ConnectionSettings s = server;
                s.database = name;
                Db db(s);
                createSchema(db);
                benchOne("postgres", db, rows, rounds, file);
            }
            Db admin(server);
            admin.exec(QStringLiteral("drop database if exists %1").arg(name));
        }
    } catch (const UserError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
