// reports [--rows N] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times each management-report computation on N bill rows (default 500000) of the synthetic data
// set with a month of payments spread over the three month journals, on SQLite and, when a server
// is named (--pg, or RAVIK_TEST_PG), on PostgreSQL. The floor is one plain aggregate over the
// month's journal rows of the office: what any computation of the figures has to read.
#include "bench/back_ends.h"
#include "bench/options.h"
#include "bench/dataset.h"
#include "reports/collection_reports.h"
#include "reports/reading_reports.h"
#include "reports/surcharge_reports.h"
#include "reports/water_sales.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ravik;

namespace {

const QString kOffice = QStringLiteral("2");

// A month of payments: every bill row paid once, by bank, at the counter or by collection.
void fillJournals(Db& db, const QDate& day)
{
    const int m = day.month();
    const QString money = QStringLiteral("XLBH,SBBH,YSXZ,BMDM,SSSL,SFDJ,WSF,WSQF,WSFL,WSZNJ,AQF,AQQF,AQZNJ,WSCLF,WSCQF,"
                                         "WSCZNJ,CZF,FJF,XFJE,XFQF,SSJE,ZNJ");
    Transaction t(db);
    db.exec(QStringLiteral("insert into %1 (%2,SFRQ,ZZBZ) select %2,:d,'V' from sf where rid%3=0")
                .arg(monthTable("yhht", m), money),
            {{":d", db.dateValue(day)}});
    db.exec(QStringLiteral("insert into %1 (%2,SFRQ) select %2,:d from sf where rid%3=1").arg(monthTable("xjk", m), money),
            {{":d", db.dateValue(day)}});
    db.exec(QStringLiteral("insert into %1 (%2,HDRQ,HDBZ) select %2,:d,1 from sf where rid%3=2")
                .arg(monthTable("tsda", m), money),
            {{":d", db.dateValue(day)}});
    t.commit();
}

double best(const std::function<void()>& work)
{
    double b = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        QElapsedTimer t;
        t.start();
        work();
        b = std::min(b, double(t.nsecsElapsed()) / 1e9);
    }
    return b;
}

void run(const char* name, Db& db, int rows)
{
    std::printf("%s\n", name);
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeDataset(db, plan);
    fillJournals(db, plan.readingDay);
    std::printf("  data set: %d bill rows and their month of payments, made in %.1f s\n", rows,
                double(made.elapsed()) / 1000.0);
    const MonthRange month = MonthOf(plan.readingDay);
    const double floor = best([&] {
        SumJournals(db, month, {QStringLiteral("WSF+WSQF")}, QStringLiteral("BMDM=:office"), {{":office", kOffice}});
    });
    std::printf("  floor: one aggregate over the three journals %.3f s\n", floor);
    const struct {
        const char* what;
        std::function<void()> work;
    } reports[] = {
        {"SanitationReportCompute", [&] { SanitationReportCompute(db, kOffice, month, MeterRange::All, 1); }},
        {"SecurityReportCompute", [&] { SecurityReportCompute(db, kOffice, month, 1, true); }},
        {"SewageReportCompute", [&] { SewageReportCompute(db, kOffice, month); }},
        {"PaymentMethodReportCompute", [&] { PaymentMethodReportCompute(db, db, month); }},
        {"PriceReportCompute", [&] { PriceReportCompute(db, db, kOffice, month); }},
        {"InvoiceCountReportCompute", [&] { InvoiceCountReportCompute(db, db, kOffice, month); }},
        {"BankReportCompute", [&] { BankReportCompute(db, db, kOffice, month); }},
        {"BankOfficeReportCompute", [&] { BankOfficeReportCompute(db, db, month); }},
        {"MeterReadingRouteCompute", [&] { MeterReadingRouteCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); }},
        {"MeterReadingTypeCompute", [&] { MeterReadingTypeCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); }},
        {"WaterSalesReportCompute", [&] { WaterSalesReportCompute(db, kOffice, PeriodOf(plan.readingDay), plan.readingDay); }},
    };
    for (const auto& r : reports) {
        const double s = best(r.work);
        std::printf("  %-28s %.3f s, ratio to floor %.2f (best of 3)\n", r.what, s, s / floor);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 500000;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("reports").number("--rows", rows).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    try {
        bench::onEachBackEnd(QStringLiteral("reports"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows); });
    } catch (const DbError& e) {
        std::fprintf(stderr, "reports: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
