// reports [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times each management-report computation on N bill rows (default 500000) of the synthetic data
// set with a month of payments spread over the three month journals, on SQLite and, when a server
// is named (--pg, or RAVIK_TEST_PG), on PostgreSQL. Each report has its own floor: the rows it
// takes its figures from read once in plain SQL, every sum it needs from them in one grouped pass
// per table. Ours and the floor alternate, R rounds each (default 3); min, median and ratios.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "reports/collection_reports.h"
#include "reports/income_report.h"
#include "reports/reading_reports.h"
#include "reports/surcharge_reports.h"
#include "reports/water_sales.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>
#include <functional>

using namespace ravik;

namespace {

// The same office code goes to the reports that take an office and, as :o, to their floors. If one
// side used another code, the two would time different sets of rows and the ratio would mean
// nothing.
const QString kOffice = QStringLiteral("2");

// Reads every row of a statement, as a floor must.
void readAll(Db& db, const QString& sql, const Binds& binds)
{
    // Stepping to the end makes the database deliver the whole result. No column value is asked
    // for, so the sums in these statements are the database's work alone.
    QSqlQuery q = db.query(sql, binds);
    while (q.next()) {
    }
}

// The three journals of the month, each with its own rows' condition, as "select <columns> from
// <journal> where <month and condition> and <more> group by <by>" joined by union all.
QString overJournals(const MonthRange& month, const QString& columns, const QString& more, const QString& by)
{
    // The text returned keeps the placeholders :lo and :hi in every branch, and whatever
    // placeholders `more` brings, so the caller must bind them all. An empty `more` adds no
    // condition, and an empty `by` gives one total row for each journal.
    QStringList parts;
    for (const Journal& j : MonthJournals(month.month)) {
        QString where = QStringLiteral("%1>=:lo and %1<:hi").arg(j.dateColumn);
        // Conditions are strung together with "and" and no brackets, so a text with an "or" at its
        // top level has to bring its own brackets. Otherwise it would let in rows outside the
        // month.
        if (!j.validRows.isEmpty())
            where += QStringLiteral(" and ") + j.validRows;
        if (!more.isEmpty())
            where += QStringLiteral(" and ") + more;
        // Grouping happens inside each branch, so a group found in all three journals comes back
        // as three rows, told apart by the table name in the first column. The five texts go into
        // one arg() call, which does not search the inserted texts for further % markers.
        parts << QStringLiteral("select '%1', %2 from %3 where %4%5")
                     .arg(j.table, columns, j.table, where, by.isEmpty() ? QString() : QStringLiteral(" group by ") + by);
    }
    // With union all the database keeps equal rows and spends no time looking for duplicates,
    // which a plain union would add to the floor.
    return parts.join(QStringLiteral(" union all "));
}

// Thirteen sums for pasting after a grouping column, hence no comma at either end. Except for the
// first, they are rounded after adding up: two rows of 0.004 give 0.008 and so 0.01, where
// rounding each row first would give 0.
const char* const kThirteen =
    "sum(SSSL),round(sum(SSSL*SFDJ),2),round(sum(WSCLF+WSCQF),2),round(sum(WSCZNJ),2),round(sum(CZF),2),"
    "round(sum(AQF+AQQF),2),round(sum(AQZNJ),2),round(sum(ZNJ),2),round(sum(WSF+WSQF),2),round(sum(WSZNJ),2),"
    "round(sum(FJF),2),round(sum(XFJE+XFQF),2),round(sum(SSJE),2)";

// Fills the given database, then times every report on that one data set. All filling comes before
// the first timing, and the reports share the tables, so a step that changed them between two
// reports would shift the later figures.
void run(const char* name, Db& db, int rows, int rounds)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    // Only the number of customers is set; the reading day keeps the plan's default and fixes the
    // month used below.
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeDataset(db, plan);
    // The journals are filled for the same day from which the month's bounds are taken further
    // down. With two different days the floors could select none of the payments made here. The
    // refresh comes after both fills, so it meets the finished tables.
    bench::fillDatasetJournals(db, plan.readingDay);
    bench::freshen(db);
    std::printf("  data set: %d bill rows and their month of payments, made in %.1f s\n", rows,
                double(made.elapsed()) / 1000.0);
    const MonthRange month = MonthOf(plan.readingDay);
    const Binds inMonth{{":lo", db.dateValue(month.lower)}, {":hi", db.dateValue(month.upper)}};
    // A copy with :o added, so each statement gets just the placeholders it contains: inMonth for
    // floors that group over all offices, ofOffice for those limited to one.
    Binds ofOffice = inMonth;
    ofOffice.insert(QStringLiteral(":o"), kOffice);
    const QString thirteen = QString::fromLatin1(kThirteen);
    const int m = month.month;
    // The table names carry the month, so they are built once here. Only the floor of the price
    // report reads skda.
    const QString yhht = monthTable(QStringLiteral("yhht"), m), xjk = monthTable(QStringLiteral("xjk"), m),
                  tsda = monthTable(QStringLiteral("tsda"), m), skda = monthTable(QStringLiteral("skda"), m);
    // The date column is left open because tsda is selected by HDRQ and the other journals by
    // SFRQ.
    const QString monthOf = QStringLiteral("%1>=:lo and %1<:hi");

    // The water sales report's bill rows: every sum it takes, in one grouped pass, the rows told
    // apart by the arrears age they fall in (paid, this year's, last year's, older).
    const QString billSums = QStringLiteral(
        "YSXZ, case when SFBZ=0 and SSJE>0 then case when ZNYF<=4 then 1 when ZNYF<=16 then 2 else 3 end else 0 end,"
        " count(*), sum(BYYS), sum(WSCLF), sum(WSF), sum(XFJE), sum(SSSL*SFDJ), sum(WSCLF+WSCQF), sum(WSF+WSQF),"
        " sum(XFJE+XFQF), sum(ZNJ), sum(CZF)");
    // Starts with the grouping column, so it has to be used with "group by YSXZ"; the sums are
    // left unrounded.
    const QString collected = QStringLiteral("YSXZ, sum(SSSL), sum(SSSL*SFDJ), sum(WSCLF+WSCQF), sum(WSF+WSQF), sum(XFJE+XFQF), "
                                             "sum(ZNJ), sum(CZF)");

    // Each entry pairs a report with its floor. The functions hold references to the locals above,
    // so they can be called only while run() is active. The reports' results are dropped, since
    // only the time counts. A new entry needs a floor that covers the tables its report draws on.
    const struct {
        const char* what;
        std::function<void()> ours;
        std::function<void()> floor;
    } reports[] = {
        {"SanitationReportCompute", [&] { SanitationReportCompute(db, kOffice, month, MeterRange::All, 1); },
         [&] {
             // Grouping by the truth of the WSFL test splits each journal into rows with 13, 5 or
             // 3 and the rest, so one pass gives both sets of sums. Rows where the three amounts
             // add up to nothing are left out.
             readAll(db,
                     overJournals(month, QStringLiteral("WSFL in (13,5,3), round(sum(WSF+WSQF),2), round(sum(WSZNJ),2), count(*)"),
                                  QStringLiteral("WSF+WSQF+WSZNJ>0 and BMDM=:o"), QStringLiteral("WSFL in (13,5,3)")),
                     ofOffice);
         }},
        {"SecurityReportCompute", [&] { SecurityReportCompute(db, kOffice, month, 1, true); },
         [&] {
             // Without a grouping each journal gives exactly one row, even when nothing matches:
             // the count is then 0 and the sums are null.
             readAll(db,
                     overJournals(month, QStringLiteral("round(sum(AQF+AQQF),2), round(sum(AQZNJ),2), count(*)"),
                                  QStringLiteral("AQF+AQQF+AQZNJ>0 and BMDM=:o"), QString()),
                     ofOffice);
         }},
        {"SewageReportCompute", [&] { SewageReportCompute(db, kOffice, month); },
         [&] {
             // The routes come from the bill table, so one without any payment in the month is
             // listed too. The payments are summed by route in the statement after it.
             readAll(db, QStringLiteral("select xlbh from sf where bmdm=:o group by xlbh"), {{":o", kOffice}});
             readAll(db,
                     overJournals(month, QStringLiteral("XLBH, round(sum(WSCLF+WSCQF),2), count(*)"),
                                  QStringLiteral("WSCLF+WSCQF+WSCZNJ>0 and BMDM=:o and XLBH is not null"), QStringLiteral("XLBH")),
                     ofOffice);
         }},
        {"PaymentMethodReportCompute", [&] { PaymentMethodReportCompute(db, db, month); },
         [&] {
             // One pass per journal, each with its own date column and its own condition for rows
             // that count. Offices are the groups here, not a filter, so :o is neither in the text
             // nor in the binds.
             for (const auto& [table, date, own] : {std::tuple{xjk, "SFRQ", "SFYX is null"}, std::tuple{tsda, "HDRQ", "HDBZ is not null"},
                                                    std::tuple{yhht, "SFRQ", "ZZBZ='V'"}})
                 readAll(db, QStringLiteral("select BMDM, %1 from %2 where %3 and %4 group by BMDM")
                                 .arg(thirteen, table, monthOf.arg(QLatin1String(date)), QLatin1String(own)),
                         inMonth);
         }},
        {"PriceReportCompute", [&] { PriceReportCompute(db, db, kOffice, month); },
         [&] {
             // All four journals share one statement text. For skda, which has no condition of its
             // own, "1=1" fills the slot and changes nothing.
             for (const auto& [table, date, own] : {std::tuple{yhht, "SFRQ", "ZZBZ='V'"}, std::tuple{xjk, "SFRQ", "SFYX is null"},
                                                    std::tuple{skda, "SFRQ", "1=1"}, std::tuple{tsda, "HDRQ", "HDBZ is not null"}})
                 readAll(db, QStringLiteral("select YSXZ, %1 from %2 where %3 and %4 and BMDM=:o group by YSXZ")
                                 .arg(thirteen, table, monthOf.arg(QLatin1String(date)), QLatin1String(own)),
                         ofOffice);
         }},
        {"InvoiceCountReportCompute", [&] { InvoiceCountReportCompute(db, db, kOffice, month); },
         [&] {
             // A case without else gives null, which count() skips, so the second figure counts
             // only rows whose nine amounts add up to more than zero. Both figures come from a
             // single pass.
             readAll(db, QStringLiteral("select count(*), count(case when WSF+WSQF+AQF+AQQF+WSCQF+WSCLF+WSCZNJ+AQZNJ+WSZNJ>0 then 1 end)"
                                        " from %1 where SFRQ>=:lo and SFRQ<:hi and BMDM=:o")
                             .arg(yhht),
                     ofOffice);
         }},
        {"BankReportCompute", [&] { BankReportCompute(db, db, kOffice, month); },
         [&] {
             // Grouping by the truth of ZZBZ='V' as well as by bank keeps those rows apart from
             // the others without reading the table twice.
             readAll(db, QStringLiteral("select KHYH, ZZBZ='V', %1 from %2 where SFRQ>=:lo and SFRQ<:hi and BMDM=:o group by KHYH, ZZBZ='V'")
                             .arg(thirteen, yhht),
                     ofOffice);
             // In this table and in tsda the bank stands in ZRYH, not in KHYH as in yhht.
             readAll(db, QStringLiteral("select ZRYH, %1 from %2 where SFRQ>=:lo and SFRQ<:hi and SFYX is null and BMDM=:o group by ZRYH")
                             .arg(thirteen, xjk),
                     ofOffice);
             readAll(db, QStringLiteral("select ZRYH, %1 from %2 where HDRQ>=:lo and HDRQ<:hi and BMDM=:o group by ZRYH").arg(thirteen, tsda),
                     ofOffice);
         }},
        {"BankOfficeReportCompute", [&] { BankOfficeReportCompute(db, db, month); },
         [&] {
             for (const auto& [table, date, bank] : {std::tuple{tsda, "HDRQ", "ZRYH"}, std::tuple{yhht, "SFRQ", "KHYH"},
                                                     std::tuple{xjk, "SFRQ", "ZRYH"}}) {
                 // Only xjk is narrowed further; the other two are read for the whole month
                 // whatever their ZZBZ or HDBZ.
                 const QString own = table == xjk ? QStringLiteral(" and SFYX is null") : QString();
                 // %1 stands twice in the text, in the column list and in the grouping, and the
                 // one bank column replaces both.
                 readAll(db, QStringLiteral("select BMDM, %1, %2 from %3 where %4%5 group by BMDM, %1")
                                 .arg(QLatin1String(bank), thirteen, table, monthOf.arg(QLatin1String(date)), own),
                         inMonth);
             }
         }},
        {"IncomeReportCompute",
         [&] {
             // Every run starts from a new sheet, so no figures of an earlier round are in it.
             // Making the sheet counts in the report's time.
             IncomeSheet sheet = NewIncomeSheet();
             IncomeReportCompute(db, sheet, kOffice, plan.readingDay.year(), m, plan.readingDay);
         },
         [&] {
             // Here yhht is taken without its ZZBZ condition, unlike in the payment method and
             // price floors.
             for (const auto& [table, date, own] : {std::tuple{yhht, "SFRQ", "1=1"}, std::tuple{xjk, "SFRQ", "SFYX is null"},
                                                    std::tuple{tsda, "HDRQ", "HDBZ is not null"}})
                 readAll(db, QStringLiteral("select YSXZ, sum(SSSL), sum(SSSL*SFDJ), sum(XFQF+XFJE), sum(ZNJ), sum(CZF) from %1"
                                            " where %2 and %3 and BMDM=:o group by YSXZ")
                                 .arg(table, monthOf.arg(QLatin1String(date)), QLatin1String(own)),
                         ofOffice);
             // Seven figures over the bill table in one pass, each with its condition inside the
             // aggregate. BYXD<>-1 matters in the last: a row with SYXD 120 and BYXD -1 would
             // otherwise count as a reading below the previous one.
             readAll(db, QStringLiteral("select count(case when SKFS not in (11,12,7) then 1 end),"
                                        " count(case when SKFS not in (11,12,7) and LHRQ>=:lo and LHRQ<:hi then 1 end),"
                                        " count(case when SKFS not in (11,12,7) and SFDJ in (1.17,0.92) then 1 end),"
                                        " sum(case when SFBZ=0 then SSSL end), sum(case when SFBZ=0 then SSJE end), sum(BYYS),"
                                        " count(case when SKFS not in (11,12,7) and BYXD<SYXD and BYXD<>-1 then 1 end)"
                                        " from sf where BMDM=:o"),
                     ofOffice);
         }},
        {"MeterReadingRouteCompute", [&] { MeterReadingRouteCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); },
         [&] {
             // Reads the bill rows of all offices, so nothing is bound. Rows with SKFS 7, 11 or 12
             // add 0 to the three counts but still add their BYYS: such a row with BYYS 5
             // contributes 0, 0, 0 and 5.
             readAll(db, QStringLiteral("select XLBH, BMDM, sum(case when SKFS not in (7,11,12) then 1 else 0 end),"
                                        " sum(case when SKFS not in (7,11,12) and BYXD<>-1 then 1 else 0 end),"
                                        " sum(case when SKFS not in (7,11,12) and BYXD=-1 then 1 else 0 end), sum(BYYS)"
                                        " from sf group by XLBH, BMDM"),
                     {});
         }},
        {"MeterReadingTypeCompute", [&] { MeterReadingTypeCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); },
         [&] { readAll(db, QStringLiteral("select YSXZ, sum(BYYS) from sf where BMDM=:o group by YSXZ"), {{":o", kOffice}}); }},
        {"WaterSalesReportCompute", [&] { WaterSalesReportCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); },
         [&] {
             // The grouping is by position: YSXZ, then the arrears age. An owing row with ZNYF 3
             // falls in age 1, with 10 in age 2 and with 17 in age 3; a row with SFBZ other than 0
             // falls in age 0.
             readAll(db, QStringLiteral("select %1 from sf where BMDM=:o group by 1, 2").arg(billSums), {{":o", kOffice}});
             readAll(db, overJournals(month, collected, QStringLiteral("BMDM=:o"), QStringLiteral("YSXZ")), ofOffice);
         }},
    };
    std::printf("  alternated, %d runs each; floor: the report's rows read once in plain SQL\n", rounds);
    for (const auto& r : reports) {
        // The timings come back in the order of the functions passed, so t[0] is the floor and
        // t[1] the report. Swapping the functions means swapping the indexes below.
        const auto t = bench::alternate(rounds, [] {}, {r.floor, r.ours});
        bench::printRatio(r.what, t[1], "floor", t[0]);
    }
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's SQL classes need an application object, so it is made before any database is opened.
    QCoreApplication app(argc, argv);
    int rows = 500000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    // The variables hold the defaults until parse() runs. mid(1) drops the program's own name,
    // which is not an option.
    bench::BenchArgs("reports").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    try {
        bench::onEachBackEnd(QStringLiteral("reports"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds); });
    } catch (const DbError& e) {
        // A database error that gets this far ends the bench with exit code 1, and the reports not
        // yet timed are skipped.
        std::fprintf(stderr, "reports: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
