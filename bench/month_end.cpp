// month_end [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times the month-end carry-forward on N synthetic bill rows (default 100000) on SQLite and, when
// a server is named (--pg, or RAVIK_TEST_PG), on PostgreSQL,
// beside the floor on the same data: one insert of every row into the month archive (widths not
// checked again, as ours) plus the plain set-based updates of a carry. The runs alternate, each
// from the same fresh copy. Aim: ours at most 1.5 times the floor at every size, on both back ends.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/peak_memory.h"
#include "core/db/dialect.h"
#include "core/db/schema.h"
#include "core/month_end/month_end.h"
#include "core/platform/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ravik;

namespace {

const QDate kRunDay(2016, 5, 20); // archives May into dak5

// The floor: the same work written as plainly as it can be. Like the carry, it copies into the
// archive without checking the widths again (SQLite: ignore_check_constraints), since the archive
// has the bill row's widths.
void floorRun(Db& db, const QString& columns)
{
    Transaction t(db);
    db.exec(QStringLiteral("update sf set BYXD=SYXD where BYXD=-1"));
    const QString skip = db.dialect().skipCheckedCopyStatement(true);
    if (!skip.isEmpty())
        db.exec(skip);
    db.exec(QStringLiteral("insert into dak5 (%1) select %1 from sf").arg(columns));
    if (!skip.isEmpty())
        db.exec(db.dialect().skipCheckedCopyStatement(false));
    db.exec(QStringLiteral("update sf set QFSL=QFSL+BYYS, ZNJ=ZNJ+SSSL*SFDJ*0.05, ZNYF=ZNYF+1, WSCQF=(QFSL+BYYS)*WSCLFL,"
                           " WSQF=WSQF+WSF, AQQF=AQQF+AQF, SSJE=SSJE+1, SYZZBZ=ZZBZ, QYZZBZ=SYZZBZ, BYSF=0, FJF=0,"
                           " WSCLF=0, AQF=0, WSF=0, ZZBZ='', SFBZ=0, SYYS=BYYS, BYYS=0, SYXD=BYXD, BYXD=-1, XFQF=XFQF+XFJE,"
                           " XFJE=0 where SFBZ=0 and SSJE>0 and BYXD<>-1"));
    db.exec(QStringLiteral("update sf set ZNJ=0, ZNYF=0, QFSL=0, SSJE=0, BYSF=0, SFBZ=0, SYXD=BYXD, BYXD=-1, SYYS=BYYS,"
                           " BYYS=0 where SFBZ<>0 or (SFBZ=0 and SSJE=0)"));
    t.commit();
}

void restore(Db& db, const QString& columns)
{
    Transaction t(db);
    db.exec(QStringLiteral("delete from sf"));
    db.exec(QStringLiteral("insert into sf (%1) select %1 from sftmp").arg(columns));
    db.exec(QStringLiteral("delete from dak5"));
    db.exec(QStringLiteral("delete from base where SM='已结转月份'")); // the carried-month marker of the last run
    t.commit();
}

void benchOne(const char* name, Db& db, int customers, int rounds)
{
    bench::DatasetPlan plan;
    plan.customers = customers;
    plan.readingDay = QDate(2016, 5, 10);
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    const QString columns = businessColumns(QStringLiteral("sf")).join(',');
    db.exec(QStringLiteral("insert into sftmp (%1) select %1 from sf").arg(columns));
    if (db.backend() == Backend::Postgres)
        db.exec(QStringLiteral("analyze"));

    MonthEndSettings settings;
    settings.rate = Money::fromRaw(500); // 5 %
    settings.waterLateFee = settings.sewageLateFee = settings.sanitationLateFee = settings.securityLateFee = true;

    std::printf("month_end %-10s rows=%d unpaid=%d (alternated, each run from the same fresh copy)\n", name, stats.rows,
                stats.unpaid);
    const auto t = bench::alternate(
        rounds, [&] { restore(db, columns); bench::freshen(db); },
        {[&] { floorRun(db, columns); }, [&] { CarryForwardMonth(db, settings); }});
    bench::printRatio("carry", t[1], "floor", t[0]);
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
    bench::BenchArgs("month_end").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    Clock::install(std::make_unique<FixedClock>(QDateTime(kRunDay, QTime(9, 0))));
    try {
        bench::onEachBackEnd(QStringLiteral("month_end"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { benchOne(backEnd, db, rows, rounds); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "month_end: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
