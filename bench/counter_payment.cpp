// counter_payment [--rows N] [--payments K] [--sqlite-only] [--pg "host=... port=... user=..."]
// Latency of one confirmed cash payment at the counter (search by meter number, payability check,
// journal row, bill row, numbers, invoice printed) at the end of a month: N bill rows (default
// 500000) with the month's journals filled (a third of the customers already paid at the counter),
// on SQLite and, when a server is named, on PostgreSQL. Prints min, median and p95 of K payments
// (default 200), the median of the first and the last tenth (a payment must not slow down as the
// journal grows), the share the documents take (templates checked, laid out and printed) beside
// two floors of their own (the same texts written by a bare PDF writer; one text in each face the
// documents embed, a file a document), and the peak memory. The strict floor is the same rows read
// and written once by bare statements in one transaction: the bill row by meter number, the
// journal's rows of the meter today, the journal row appended, the bill row marked, the counter
// advanced.
#include "accounts/customer_search.h"
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/options.h"
#include "bench/dataset.h"
#include "bench/peak_memory.h"
#include "charging/cash_payment.h"
#include "core/app_context.h"
#include "core/platform/program_folder.h"
#include "core/report/print_capture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ravik;

namespace {

struct Figures {
    double min = 0, median = 0, p95 = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))]};
}

double medianOf(const std::vector<double>& ms, size_t from, size_t to)
{
    return figures(std::vector<double>(ms.begin() + from, ms.begin() + to)).median;
}

void run(const char* name, Db& db, int rows, int payments)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    const bench::EndOfMonthStats stats = bench::makeEndOfMonthDataset(db, plan);
    bench::freshen(db);
    std::printf("  data set: %d bill rows, %d rows in the counter journal, made in %.1f s\n", stats.bills.rows,
                stats.counterRows, double(made.elapsed()) / 1000.0);
    // Late in the month the data set describes.
    const QDate day(2016, 5, 28);
    const QString journal = monthTable(QStringLiteral("xjk"), day.month());

    const QString dept = bench::datasetDepartments().first();
    db.exec("update BMJL set BMFP='1000', BMXJDSP1='5000' where BMDM=:d", {{":d", dept}});
    QList<QVariant> candidates;
    QSqlQuery q = db.query("select rid from sf where skfs=2 and sfbz=0 and ssje>0 and bmdm=:d order by rid limit :n",
                           {{":d", dept}, {":n", payments * 4}});
    while (q.next())
        candidates << q.value(0);

    CounterStation station = LoadCounterStation(db, dept, QStringLiteral("一号机"));
    QStringList history = QStringList(50, QString());
    std::vector<double> pay, printed, printedFloor, printedFloorFaces, printedFloorOne, floor;
    int floorFiles = 0;
    QTemporaryDir scratch;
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
        if (!CheckPayable(db, bill, true, day.month(), day).isEmpty())
            continue;
        CashPaymentInput in;
        in.bill = bill;
        in.tendered = QStringLiteral("1000000");
        in.paymentKind = QStringLiteral("现金收费");
        in.invoiceBox = station.invoiceNo;
        in.receiptBox = station.receiptNo;
        in.businessDate = day;
        in.invoicePrinter = in.receiptPrinter = QStringLiteral("0");
        in.station = station;
        in.departmentCode = dept;
        in.operatorName = QStringLiteral("收费员");
        in.operatorCode = QStringLiteral("01");
        in.now = QDateTime(day, QTime(9, 0));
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
        // The documents' floors, each document a new file as ours are. The same texts at the same
        // places written by a bare PDF writer in the face the templates fall back to; and the least
        // a file can be: one text in each of the two faces the documents embed (regular and bold).
        documents.restart();
        for (const report::CapturedDocument& doc : report::PrintCapture::documents()) {
            QPdfWriter writer(scratch.filePath(QStringLiteral("floor%1.pdf").arg(++floorFiles)));
            writer.setResolution(96);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Noto Serif CJK SC"), 10));
            for (const report::CapturedPage& page : doc.pages)
                for (const report::CapturedText& text : page.texts)
                    painter.drawText(text.rect, Qt::AlignLeft | Qt::AlignTop, text.text);
        }
        printedFloor.push_back(double(documents.nsecsElapsed()) / 1e6);
        // The same texts in the fonts they print in: the bold titles in the bold face, each text at
        // the size it was fitted to.
        documents.restart();
        for (const report::CapturedDocument& doc : report::PrintCapture::documents()) {
            QPdfWriter writer(scratch.filePath(QStringLiteral("floor%1.pdf").arg(++floorFiles)));
            writer.setResolution(96);
            QPainter painter(&writer);
            for (const report::CapturedPage& page : doc.pages)
                for (const report::CapturedText& text : page.texts) {
                    painter.setFont(text.font);
                    painter.drawText(text.rect, Qt::AlignLeft | Qt::AlignTop, text.text);
                }
        }
        printedFloorFaces.push_back(double(documents.nsecsElapsed()) / 1e6);
        documents.restart();
        for (int k = 0; k < report::PrintCapture::documents().size(); ++k) {
            QPdfWriter writer(scratch.filePath(QStringLiteral("floor%1.pdf").arg(++floorFiles)));
            writer.setResolution(96);
            QPainter painter(&writer);
            QFont face(QStringLiteral("Noto Serif CJK SC"));
            face.setPixelSize(13);
            painter.setFont(face);
            painter.drawText(QPointF(20, 20), QStringLiteral("水"));
            face.setBold(true);
            painter.setFont(face);
            painter.drawText(QPointF(20, 40), QStringLiteral("费"));
        }
        printedFloorOne.push_back(double(documents.nsecsElapsed()) / 1e6);
        report::PrintCapture::clear();

        // The floor: the same rows found and written by bare statements.
        QElapsedTimer f;
        f.start();
        Transaction tx(db);
        const QVariant row = db.scalar("select rid from sf where sbbh=:m and bmdm=:d", {{":m", meter}, {":d", dept}});
        db.scalar(QStringLiteral("select count(*) from %1 where sbbh=:m and bmdm=:d and sfrq>=:a and sfrq<:b").arg(journal),
                  {{":m", meter}, {":d", dept}, {":a", db.dateValue(day)}, {":b", db.dateValue(day.addDays(1))}});
        db.exec(QStringLiteral("insert into %1 (SBBH, SSJE, FPBH, SFRQ, BMDM) values (:m, 1, '0000001', :s, :d)").arg(journal),
                {{":m", meter}, {":s", db.dateValue(day)}, {":d", dept}});
        db.exec("update sf set SFRQ=:s where rid=:r", {{":s", db.dateValue(day)}, {":r", row}});
        db.exec("update BMJL set BMDYBH=BMDYBH where BMDM=:d", {{":d", dept}});
        tx.commit();
        floor.push_back(double(f.nsecsElapsed()) / 1e6);
    }
    if (pay.empty()) {
        std::printf("  no payable rows\n");
        return;
    }
    const Figures p = figures(pay), fl = figures(floor), d = figures(printed), df = figures(printedFloor),
                  dff = figures(printedFloorFaces), d1 = figures(printedFloorOne);
    double all = 0, documents = 0;
    for (size_t i = 0; i < pay.size(); ++i) {
        all += pay[i];
        documents += printed[i];
    }
    std::vector<double> withoutDocuments(pay.size());
    for (size_t i = 0; i < pay.size(); ++i)
        withoutDocuments[i] = pay[i] - printed[i];
    const Figures w = figures(withoutDocuments);
    const size_t tenth = std::max<size_t>(1, pay.size() / 10);
    std::printf("  %zu payments: ours min %.1f ms median %.1f ms p95 %.1f ms | strict floor min %.1f ms median %.1f ms"
                " p95 %.1f ms | ratio min %.2f median %.2f\n",
                pay.size(), p.min, p.median, p.p95, fl.min, fl.median, fl.p95, p.min / fl.min, p.median / fl.median);
    std::printf("  without the documents: min %.1f ms median %.1f ms p95 %.1f ms | ratio min %.2f median %.2f\n", w.min,
                w.median, w.p95, w.min / fl.min, w.median / fl.median);
    std::printf("  first tenth median %.1f ms, last tenth median %.1f ms\n", medianOf(pay, 0, tenth),
                medianOf(pay, pay.size() - tenth, pay.size()));
    std::printf("  documents (templates checked, laid out, printed): min %.1f ms median %.1f ms p95 %.1f ms;"
                " %.0f%% of the payments' time\n",
                d.min, d.median, d.p95, 100.0 * documents / all);
    std::printf("  documents' floor (the same texts written by a bare PDF writer): min %.1f ms median %.1f ms;"
                " ratio min %.2f median %.2f\n",
                df.min, df.median, d.min / df.min, d.median / df.median);
    std::printf("  documents' floor in their own fonts (the same texts, each in the face and size it prints in, by a bare"
                " PDF writer): min %.1f ms median %.1f ms; ratio min %.2f median %.2f\n",
                dff.min, dff.median, d.min / dff.min, d.median / dff.median);
    std::printf("  documents' least (one text in each face they embed, a file each): min %.1f ms median %.1f ms;"
                " ratio min %.2f median %.2f\n",
                d1.min, d1.median, d.min / d1.min, d.median / d1.median);
    bench::printPeakRss();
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
