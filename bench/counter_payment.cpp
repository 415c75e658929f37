// counter_payment [--rows N] [--payments K] [--sqlite-only] [--pg "host=... port=... user=..."]
// Median and p95 latency of one confirmed cash payment at the counter (search by meter number,
// payability check, journal row, bill row, numbers, invoice printed into the capture) over N
// bill rows (default 500000), on SQLite and, when a server is named, on PostgreSQL, and the share
// of it the documents take (templates checked, laid out and printed). The floor is the same
// writes as bare statements in one transaction: find the row by meter number, append the
// journal row, mark the bill row, advance the counter.
#include "accounts/customer_search.h"
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/options.h"
#include "bench/dataset.h"
#include "charging/cash_payment.h"
#include "core/app_context.h"
#include "core/platform/program_folder.h"
#include "core/report/print_capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ravik;

namespace {

struct Figures {
    double median = 0, p95 = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))]};
}

void run(const char* name, Db& db, int rows, int payments)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    std::printf("  data set: %d bill rows, made in %.1f s\n", stats.rows, double(made.elapsed()) / 1000.0);

    const QString dept = bench::datasetDepartments().first();
    db.exec("update BMJL set BMFP='1000', BMXJDSP1='5000' where BMDM=:d", {{":d", dept}});
    QList<QVariant> candidates;
    QSqlQuery q = db.query("select rid from sf where skfs=2 and sfbz=0 and ssje>0 and bmdm=:d order by rid limit :n",
                           {{":d", dept}, {":n", payments * 4}});
    while (q.next())
        candidates << q.value(0);

    CounterStation station = LoadCounterStation(db, dept, QStringLiteral("一号机"));
    QStringList history = QStringList(50, QString());
    std::vector<double> pay, printed, floor;
    report::ScopedPrintCapture capture;
    for (const QVariant& rid : candidates) {
        if (int(pay.size()) >= payments)
            break;
        const QString meter = db.scalar("select sbbh from sf where rid=:r", {{":r", rid}}).toString().trimmed();
        QElapsedTimer t;
        t.start();
        const auto search = SearchCustomers(db, SearchVariant::Counter, meter, dept, history);
        QSqlQuery found = db.query(search->sql, search->binds);
        ChargeRow bill;
        while (found.next())
            if (found.value(QStringLiteral("rid")) == rid)
                bill = ChargeRow::fromRecord(found.record());
        found.finish();
        if (!CheckPayable(db, bill, true, 5, QDate(2016, 5, 10)).isEmpty())
            continue;
        CashPaymentInput in;
        in.bill = bill;
        in.tendered = QStringLiteral("1000000");
        in.paymentKind = QStringLiteral("现金收费");
        in.invoiceBox = station.invoiceNo;
        in.receiptBox = station.receiptNo;
        in.businessDate = QDate(2016, 5, 10);
        in.invoicePrinter = in.receiptPrinter = QStringLiteral("0");
        in.station = station;
        in.departmentCode = dept;
        in.operatorName = QStringLiteral("收费员");
        in.operatorCode = QStringLiteral("01");
        in.now = QDateTime(QDate(2016, 5, 10), QTime(9, 0));
        // PayCash, its documents timed apart.
        QElapsedTimer documents;
        documents.start();
        CheckCashPrinting(in);
        double documentsMs = double(documents.nsecsElapsed()) / 1e6;
        const CommittedPayment committed = CommitCashPayment(db, in);
        documents.restart();
        PrintCashDocuments(in, committed);
        documentsMs += double(documents.nsecsElapsed()) / 1e6;
        pay.push_back(double(t.nsecsElapsed()) / 1e6);
        printed.push_back(documentsMs);
        station.invoiceNo = committed.nextInvoiceNo;
        station.receiptNo = committed.nextReceiptNo;
        report::PrintCapture::clear();

        // The floor: the same rows found and written by bare statements.
        QElapsedTimer f;
        f.start();
        Transaction tx(db);
        const QVariant row = db.scalar("select rid from sf where sbbh=:m and bmdm=:d", {{":m", meter}, {":d", dept}});
        db.exec("insert into xjk6 (SBBH, SSJE, FPBH, SFRQ, BMDM) values (:m, 1, '0000001', :s, :d)",
                {{":m", meter}, {":s", db.dateValue(QDate(2016, 6, 1))}, {":d", dept}});
        db.exec("update sf set SFRQ=:s where rid=:r", {{":s", db.dateValue(QDate(2016, 5, 10))}, {":r", row}});
        db.exec("update BMJL set BMDYBH=BMDYBH where BMDM=:d", {{":d", dept}});
        tx.commit();
        floor.push_back(double(f.nsecsElapsed()) / 1e6);
    }
    if (pay.empty()) {
        std::printf("  no payable rows\n");
        return;
    }
    const Figures p = figures(pay), fl = figures(floor), d = figures(printed);
    double all = 0, documents = 0;
    for (size_t i = 0; i < pay.size(); ++i) {
        all += pay[i];
        documents += printed[i];
    }
    std::printf("  %zu payments: median %.1f ms, p95 %.1f ms; floor median %.1f ms, p95 %.1f ms; ratio %.1f\n",
                pay.size(), p.median, p.p95, fl.median, fl.p95, p.median / fl.median);
    std::printf("  documents (templates checked, laid out, printed): median %.1f ms, p95 %.1f ms; %.0f%% of the payments' time\n",
                d.median, d.p95, 100.0 * documents / all);
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv); // the invoice layout measures text
    int rows = 500000, payments = 200;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("counter_payment").number("--rows", rows, 1000).number("--payments", payments).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    // The templates the build put beside the programs.
    setProgramFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/"));
    try {
        bench::onEachBackEnd(QStringLiteral("counter_payment"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows, payments); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "counter_payment: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
