// customer_search [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times a customer search as the maintenance window answers it, per length class, on the end of
// a month of N bill rows (default 500000) on SQLite and, when a server is named (--pg, or
// RAVIK_TEST_PG), on PostgreSQL: the statement built from the text, run, and what the window
// then shows read once: the count, the footer (its counts and sums over every listed row) and
// every shown value of the rows that fill the first screen.
//
// The floor is the least any search that shows those must do: with the listed rows' keys known
// beforehand, the footer's columns of every listed row and the shown columns of the first
// screen's rows, each read once by key. "whole" is the list read as it was before it was read
// by pages: every column of every listed row. Ours, the floor and whole alternate, text by text;
// p50 and p95 are over the texts of a class, min and median over R rounds (default 3). Cold is
// the first search in a window just opened, on its new connection: before it, untimed, the
// connection ran what the window runs as it opens (its first list, and for ours the search's
// warm-up, whose time is printed apart); warm, the searches after.
#include "accounts/customer_search.h"
#include "accounts/windows/customer_list_columns.h"
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/peak_memory.h"
#include "core/ui/record_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

using namespace ravik;

namespace {

// A maximised list on a 1080-line screen: rows of 22 pixels under the toolbar and the header.
constexpr int kScreenRows = 40;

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

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Reads every value of a statement's rows once.
qint64 readAll(Db& db, const QString& sql)
{
    QSqlQuery r = db.query(sql);
    const int columns = r.record().count();
    qint64 n = 0;
    while (r.next())
        for (int c = 0; c < columns; ++c)
            n += r.value(c).isValid() ? 1 : 0;
    return n;
}

// The floor's two statements for a search: the footer's columns of every listed row, and the
// shown columns of the first screen's rows, by their keys.
struct Floor {
    QString footer, screen;
};

Floor floorOf(Db& db, const ListQuery& q, const QList<BillRowColumn>& columns)
{
    QStringList keys;
    QSqlQuery r = db.query(q.sql, q.binds);
    while (r.next())
        keys << r.value(QStringLiteral("rid")).toString();
    QStringList summed{QStringLiteral("rid")}, shown;
    for (const BillRowColumn& c : columns) {
        if (!shown.contains(c.column))
            shown << c.column;
        if (c.footer == BillRowColumn::Footer::Sum && !summed.contains(c.column))
            summed << c.column;
    }
    const auto in = [](const QStringList& k) { return k.isEmpty() ? QStringLiteral("rid is null") : QStringLiteral("rid in (%1)").arg(k.join(',')); };
    return {QStringLiteral("select %1 from sf where %2").arg(summed.join(','), in(keys)),
            QStringLiteral("select %1 from sf where %2").arg(shown.join(','), in(keys.mid(0, kScreenRows)))};
}

double timedFloor(Db& db, const Floor& f)
{
    QElapsedTimer t;
    t.start();
    readAll(db, f.footer);
    readAll(db, f.screen);
    return double(t.nsecsElapsed()) / 1e6;
}

// What the window shows once the list is in: the count, the footer, the first screen's cells.
qint64 readWindow(const BillRowModel& m)
{
    qint64 n = m.rowCount();
    for (int c = 0; c < m.columnCount(); ++c)
        n += m.footerText(c).size();
    for (int r = 0; r < std::min(kScreenRows, m.rowCount()); ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            n += m.data(m.index(r, c), Qt::DisplayRole).toString().size() + m.data(m.index(r, c), Qt::CheckStateRole).toInt();
    return n;
}

// What a customer window's new connection runs as the window opens, before the clerk can type:
// its first list, and, given `warmUps` (ours), the search's warm-up, timed into it.
void openedWindow(Db& db, const QString& dept, std::vector<double>* warmUps)
{
    const ListQuery first = defaultCustomerList(db, dept);
    QSqlQuery rows = db.query(first.sql, first.binds);
    while (rows.next()) {
    }
    if (!warmUps)
        return;
    QElapsedTimer t;
    t.start();
    warmUpCustomerSearch(db, SearchVariant::Maintenance, dept);
    warmUps->push_back(double(t.nsecsElapsed()) / 1e6);
}

// Our search as a clerk runs it in the window: the statement built from the text, run into the
// list's model, and what the window shows read.
double timedSearch(Db& db, BillRowModel& m, const QString& text, const QString& dept, QStringList& history, bool whole)
{
    QElapsedTimer t;
    t.start();
    const auto q = SearchCustomers(db, SearchVariant::Maintenance, text, dept, history);
    if (whole)
        m.run(db, *q);
    else
        m.runByKeys(db, *q, QStringLiteral("sf"));
    readWindow(m);
    return double(t.nsecsElapsed()) / 1e6;
}

struct Series {
    std::vector<double> p50, p95; // one of each per round
    void add(const std::vector<double>& ms)
    {
        p50.push_back(percentile(ms, 0.5));
        p95.push_back(percentile(ms, 0.95));
    }
};

void printLine(const char* name, const char* when, const Series& ours, const Series& floor, const Series& whole)
{
    std::printf("  %-18s %-4s ours p50 %6.2f p95 %6.2f (min %6.2f) | floor p50 %6.2f p95 %6.2f (min %6.2f) | ratio p50 %.2f p95 %.2f"
                " | whole p95 %7.2f ms\n",
                name, when, median(ours.p50), median(ours.p95), least(ours.p95), median(floor.p50), median(floor.p95), least(floor.p95),
                median(ours.p50) / median(floor.p50), median(ours.p95) / median(floor.p95), median(whole.p95));
    std::fflush(stdout);
}

void run(const char* name, Db& db, int rows, int rounds)
{
    bench::resetPeakMemory();
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeEndOfMonthDataset(db, plan);
    bench::freshen(db);
    std::printf("  data set: %d bill rows at the end of a month, made in %.1f s\n", rows, double(made.elapsed()) / 1000.0);
    std::printf("  ms; p50/p95 over the texts of a class, median (and min) of %d rounds; %d rows on the first screen\n", rounds,
                kScreenRows);
    const QString dept = QStringLiteral("2");
    const QList<BillRowColumn> columns = maintenanceColumns();
    QStringList history(kSearchHistorySize, QString());
    // Each contender keeps its own list, so that none pays for letting another's rows go.
    BillRowModel warmList(columns), warmWholeList(columns);
    std::vector<double> warmUps;
    for (const LengthClass& c : classes()) {
        // The floor's statements, worked out before any timing.
        QList<Floor> floors;
        for (const QString& text : c.texts)
            floors << floorOf(db, *customerSearchQuery(db, SearchVariant::Maintenance, text, dept), columns);
        Series coldOurs, coldFloor, coldWhole, warmOurs, warmFloor, warmWhole;
        for (int round = 0; round < rounds; ++round) {
            std::vector<double> co, cf, cw, wo, wf, ww;
            for (int i = 0; i < c.texts.size(); ++i) {
                {
                    Db fresh(db.settings());
                    openedWindow(fresh, dept, &warmUps);
                    BillRowModel list(columns);
                    co.push_back(timedSearch(fresh, list, c.texts[i], dept, history, false));
                }
                {
                    Db fresh(db.settings());
                    openedWindow(fresh, dept, nullptr);
                    cf.push_back(timedFloor(fresh, floors[i]));
                }
                {
                    Db fresh(db.settings());
                    openedWindow(fresh, dept, &warmUps);
                    BillRowModel list(columns);
                    cw.push_back(timedSearch(fresh, list, c.texts[i], dept, history, true));
                }
            }
            for (int i = 0; i < c.texts.size(); ++i) {
                wo.push_back(timedSearch(db, warmList, c.texts[i], dept, history, false));
                wf.push_back(timedFloor(db, floors[i]));
                ww.push_back(timedSearch(db, warmWholeList, c.texts[i], dept, history, true));
            }
            coldOurs.add(co), coldFloor.add(cf), coldWhole.add(cw);
            warmOurs.add(wo), warmFloor.add(wf), warmWhole.add(ww);
        }
        printLine(c.name, "cold", coldOurs, coldFloor, coldWhole);
        printLine(c.name, "warm", warmOurs, warmFloor, warmWhole);
    }
    std::printf("  the search's warm-up as a window opens: median %.2f ms, p95 %.2f ms\n", median(warmUps),
                percentile(warmUps, 0.95));
    std::printf("  peak memory %.0f MiB\n", bench::peakMemoryMiB());
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv); // the list's model formats as the window does
    int rows = 500000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("customer_search").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    try {
        bench::onEachBackEnd(QStringLiteral("customer_search"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds); });
    } catch (const DbError& e) {
        std::fprintf(stderr, "customer_search: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
