// customer_search [--rows N] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times SearchCustomers (the maintenance variant: statement built, run, and every row read the
// way the customer list reads it, every value of every column) per length class over N bill rows
// of the synthetic data set (default 500000) on SQLite and, when a server is named (--pg, or
// RAVIK_TEST_PG), on PostgreSQL, beside the floor: the same rows read by their keys, every value
// once, the least any search that lists them must do. Ours and the floor alternate, text by text.
// Cold is the first search on a connection just opened; warm, the searches after. Each back end
// ends with the peak memory of its run.
#include "accounts/customer_search.h"
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/peak_memory.h"
#include "core/ui/record_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

using namespace ravik;

namespace {

struct LengthClass {
    const char* name;
    QStringList texts;
};

QList<LengthClass> classes()
{
    QList<LengthClass> c;
    QStringList routes, books, meters, numbers, other;
    for (int i = 0; i < 30; ++i) {
        routes << QString::number(1 + (i * 7) % 99);
        books << QStringLiteral("%1").arg(1 + (i * 11) % 99, 3, 10, QLatin1Char('0'));
        meters << QStringLiteral("%1").arg(1 + (i * 997) % 150000, 6, 10, QLatin1Char('0'));
        numbers << QStringLiteral("%1%2").arg(1 + (i * 13) % 99, 3, 10, QLatin1Char('0')).arg(1 + (i * 37) % 200, 6, 10, QLatin1Char('0'));
        other << (i % 2 ? QStringLiteral("用户%1").arg(1000 + i * 4099) : QStringLiteral("幸福路%1号").arg(10 + i * 131));
    }
    c.append({"route (1-2 digits)", routes});
    c.append({"3 bytes", books});
    c.append({"6 bytes", meters});
    c.append({"9 bytes", numbers});
    c.append({"other", other});
    return c;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The statement that reads the rows a search lists by their keys alone.
ListQuery byKeys(Db& db, const ListQuery& q)
{
    QStringList keys;
    QSqlQuery r = db.query(q.sql, q.binds);
    while (r.next())
        keys << r.value(QStringLiteral("rid")).toString();
    return {keys.isEmpty() ? QStringLiteral("select * from sf where rid is null")
                           : QStringLiteral("select * from sf where rid in (%1)").arg(keys.join(',')),
            {}};
}

// Runs the statement and reads every value of every row once.
double timed(Db& db, const ListQuery& q)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery r = db.query(q.sql, q.binds);
    const int columns = r.record().count();
    qint64 n = 0;
    while (r.next())
        for (int c = 0; c < columns; ++c)
            n += r.value(c).isValid() ? 1 : 0;
    return double(t.nsecsElapsed()) / 1e6;
}

// Our search as a clerk runs it: the statement built from the text, then run.
double timedSearch(Db& db, const QString& text, const QString& dept, QStringList& history)
{
    QElapsedTimer t;
    t.start();
    const auto q = SearchCustomers(db, SearchVariant::Maintenance, text, dept, history);
    readRecords(db, q->sql, q->binds); // as the list's model reads them
    return double(t.nsecsElapsed()) / 1e6;
}

void printLine(const char* name, const char* when, const std::vector<double>& ours, const std::vector<double>& floor)
{
    const double p50 = percentile(ours, 0.5), p95 = percentile(ours, 0.95);
    const double f50 = percentile(floor, 0.5), f95 = percentile(floor, 0.95);
    std::printf("  %-20s %-4s ours p50 %7.2f ms p95 %7.2f ms | floor p50 %6.2f ms p95 %6.2f ms | ratio p50 %.2f p95 %.2f\n", name,
                when, p50, p95, f50, f95, p50 / f50, p95 / f95);
    std::fflush(stdout);
}

void run(const char* name, Db& db, int rows)
{
    bench::resetPeakMemory();
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeDataset(db, plan);
    bench::freshen(db);
    std::printf("  data set: %d bill rows, made in %.1f s\n", rows, double(made.elapsed()) / 1000.0);
    const QString dept = QStringLiteral("2");
    QStringList history(kSearchHistorySize, QString());
    for (const LengthClass& c : classes()) {
        // The floor's statements, worked out before any timing.
        QList<ListQuery> floors;
        for (const QString& text : c.texts)
            floors << byKeys(db, *customerSearchQuery(db, SearchVariant::Maintenance, text, dept));
        std::vector<double> coldOurs, coldFloor, warmOurs, warmFloor;
        for (int i = 0; i < c.texts.size(); ++i) {
            {
                Db fresh(db.settings());
                coldOurs.push_back(timedSearch(fresh, c.texts[i], dept, history));
            }
            {
                Db fresh(db.settings());
                coldFloor.push_back(timed(fresh, floors[i]));
            }
        }
        for (int rep = 0; rep < 2; ++rep)
            for (int i = 0; i < c.texts.size(); ++i) {
                warmOurs.push_back(timedSearch(db, c.texts[i], dept, history));
                warmFloor.push_back(timed(db, floors[i]));
            }
        printLine(c.name, "cold", coldOurs, coldFloor);
        printLine(c.name, "warm", warmOurs, warmFloor);
    }
    std::printf("  peak memory %.0f MiB\n", bench::peakMemoryMiB());
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 500000;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("customer_search").number("--rows", rows).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    try {
        bench::onEachBackEnd(QStringLiteral("customer_search"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows); });
    } catch (const DbError& e) {
        std::fprintf(stderr, "customer_search: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
