// station_waits [--rows N] [--sqlite-only] [--pg "host=... port=... user=..."]
// Two stations at once on N synthetic bill rows (default 150000), on SQLite and, when a server is
// named (--pg, or RAVIK_TEST_PG), on PostgreSQL. Station A makes the debit file of one
// department's bank rows, posts the bank's return of it, runs the collection bookkeeping, then
// the month-end; meanwhile station B, on its own connection,
// takes cash payments of another department one after another (5 ms apart). For each run the bench prints how
// long A took, how many payments B made meanwhile, and the longest of them beside B's median and
// longest payment with A idle (the floor). Aim: during a debit file, a return or a bookkeeping
// B's longest payment stays near its floor. A SQLite database has one writer at a time, so there B waits for A's commit
// (the physical floor of the back end); the month-end locks every bill row on both back ends.
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "charging/cash_payment.h"
#include "charging/counter_station.h"
#include "collection/bank_returns.h"
#include "collection/collection_bookkeeping.h"
#include "collection/debit_files.h"
#include "core/month_end/month_end.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace ravik;

namespace {

const QDate kDay(2016, 5, 20);

// Station B: cash payments of its department, each timed.
class Counter {
public:
    Counter(const ConnectionSettings& settings, const QString& dept) : db_(settings), dept_(dept)
    {
        station_ = LoadCounterStation(db_, dept_, QStringLiteral("一号机"));
        QSqlQuery q = db_.query(QStringLiteral("select rid from sf where skfs=2 and sfbz=0 and ssje>0 and bmdm=:d order by rid"),
                                {{QStringLiteral(":d"), dept_}});
        while (q.next())
            candidates_.push_back(q.value(0));
    }
    bool billsLeft() const { return next_ < candidates_.size(); }
    // One payment's time in ms; a refused one counts in `refused`.
    double payOne()
    {
        if (next_ >= candidates_.size())
            throw UserError(QStringLiteral("no payable rows left"));
        const QVariant rid = candidates_[next_++];
        QElapsedTimer t;
        t.start();
        try {
            QSqlQuery q = db_.query(QStringLiteral("select * from sf where rid=:r"), {{QStringLiteral(":r"), rid}});
            q.next();
            CashPaymentInput in;
            in.bill = ChargeRow::fromRecord(q.record());
            q.finish();
            in.tendered = QStringLiteral("1000000");
            in.paymentKind = QStringLiteral("现金收费");
            in.station = station_;
            in.invoiceBox = station_.invoiceNo;
            in.receiptBox = station_.receiptNo;
            in.businessDate = kDay;
            in.invoicePrinter = in.receiptPrinter = QStringLiteral("0");
            in.departmentCode = dept_;
            in.operatorName = QStringLiteral("收费员");
            in.operatorCode = QStringLiteral("01");
            in.now = QDateTime(kDay, QTime(9, 0));
            const CommittedPayment p = CommitCashPayment(db_, in);
            station_.invoiceNo = p.nextInvoiceNo;
            station_.receiptNo = p.nextReceiptNo;
        } catch (const UserError& e) {
            ++refused;
            lastRefusal = e.message();
        }
        return double(t.nsecsElapsed()) / 1e6;
    }
    int refused = 0;
    QString lastRefusal;

private:
    Db db_;
    QString dept_;
    CounterStation station_;
    std::vector<QVariant> candidates_;
    size_t next_ = 0;
};

// Runs `work` on station A's own connection while B pays, and prints what B waited.
void during(const char* what, const ConnectionSettings& settings, Counter& b, const std::function<void(Db&)>& work)
{
    std::atomic<bool> done{false};
    QString failed;
    double runMs = 0;
    std::thread a([&] {
        try {
            Db own(settings);
            QElapsedTimer t;
            t.start();
            work(own);
            runMs = double(t.nsecsElapsed()) / 1e6;
        } catch (const UserError& e) {
            failed = e.message();
        }
        done = true;
    });
    std::vector<double> ms;
    const int refusedBefore = b.refused;
    // B starts once A is under way, and pays on until A ends, a few milliseconds between two
    // payments (a clerk's next customer comes far later; without the pause a long run would use
    // up B's bills).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!done && b.billsLeft()) {
        ms.push_back(b.payOne());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool ranOut = !done;
    a.join();
    if (ranOut)
        std::printf("  %s: B ran out of bills to pay before A ended\n", what);
    if (!failed.isEmpty())
        std::printf("  %s failed: %s\n", what, qPrintable(failed));
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double share) { return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(share * double(ms.size())))]; };
    const double longest = ms.empty() ? 0 : ms.back();
    std::printf("  %-10s A ran %.0f ms; B made %zu payments meanwhile (%d refused), median %.0f ms, p95 %.0f ms, longest %.0f ms\n",
                what, runMs, ms.size(), b.refused - refusedBefore, at(0.5), at(0.95), longest);
    if (b.refused > refusedBefore)
        std::printf("             B's last refusal: %s\n", qPrintable(b.lastRefusal));
}

void run(const char* name, Db& db, int rows)
{
    std::printf("%s\n", name);
    bench::DatasetPlan plan;
    plan.customers = rows;
    plan.readingDay = QDate(2016, 5, 10);
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    const QString payer = bench::datasetDepartments().at(0);
    const QString sender = bench::datasetDepartments().at(1);
    // The sending department's owing rows wait for the bank; the paying one's stay at the counter.
    db.exec(QStringLiteral("update sf set SKFS=1, SFBZ=0, KHYH='301', YHZH='6222'||cast(rid as varchar(20)), "
                           "KHQC='户名'||cast(rid as varchar(20)) where BMDM=:d and SSJE>0"),
            {{":d", sender}});
    db.exec(QStringLiteral("update BMJL set BMFP='1000', BMXJDSP1='5000' where BMDM=:d"), {{":d", payer}});
    if (db.backend() == Backend::Postgres)
        db.exec(QStringLiteral("analyze"));
    std::printf("  data set: %d bill rows, %d waiting for the bank in department %s; B pays in department %s\n",
                stats.rows,
                db.scalar(QStringLiteral("select count(*) from sf where BMDM=:d and SKFS=1 and SFBZ=0 and SSJE>0"),
                          {{":d", sender}})
                    .toInt(),
                qPrintable(sender), qPrintable(payer));

    Counter b(db.settings(), payer);
    std::vector<double> idle;
    for (int i = 0; i < 30; ++i)
        idle.push_back(b.payOne());
    std::sort(idle.begin(), idle.end());
    std::printf("  floor      B alone: median %.1f ms, longest %.1f ms over %zu payments\n", idle[idle.size() / 2],
                idle.back(), idle.size());

    during("debit file", db.settings(), b, [&](Db& a) {
        DebitFileRequest r;
        r.format = DebitFormat::Postal;
        r.selection = {sender, QStringLiteral("301"), false};
        r.bankName = QStringLiteral("邮政储蓄银行");
        r.today = kDay;
        WriteDebitFile(a, r);
    });
    // The bank's answer to that file, every row debited, posted row by row.
    QList<ReturnRow> answer;
    {
        QSqlQuery q = db.query(QStringLiteral("select SBBH, SSJE, YHZH from sf where SFBZ=6 and BMDM=:d order by rid"),
                               {{":d", sender}});
        while (q.next()) {
            ReturnRow r;
            r.sbbh = q.value(0).toString();
            r.ssje = Money::fromDouble(q.value(1).toDouble(), Rounding::HalfAwayFromZero);
            r.yhzh = q.value(2).toString();
            r.zzbz = QStringLiteral("1");
            answer << r;
        }
    }
    during("return", db.settings(), b, [&](Db& a) {
        PostingContext ctx;
        ctx.departmentCode = sender;
        ctx.receivingBank = QStringLiteral("100");
        ctx.today = kDay;
        ctx.journalMonth = kDay.month();
        PostBankReturn(a, answer, PostingKind::Standard, ctx);
    });
    // The month's collection bookkeeping, the abnormal readings passed over as the clerk would.
    db.exec(QStringLiteral("update sf set SFPJ=1 where (byys>=lsgw and sfpj is null) or (byxd<syxd and sfpj is null and "
                           "byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12)"));
    std::printf("  bookkeeping over %d collection rows\n",
                db.scalar(QStringLiteral("select count(*) from sf where (skfs=3 or skfs=4) and ssje>0 and (sfbz=0 or sfbz=7)")).toInt());
    during("bookkeeping", db.settings(), b, [&](Db& a) { RunCollectionBookkeeping(a, sender, kDay); });
    // The month-end refuses while rows are out at the bank: the bank's answer is taken as none.
    db.exec(QStringLiteral("update sf set SFBZ=0 where SFBZ=6"));
    MonthEndSettings settings;
    settings.rate = Money::fromRaw(500);
    during("month-end", db.settings(), b, [&](Db& a) { CarryForwardMonth(a, settings); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 150000;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("station_waits").number("--rows", rows).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    Clock::install(std::make_unique<FixedClock>(QDateTime(kDay, QTime(9, 0))));
    QTemporaryDir program;
    setProgramFolder(program.path());
    QDir(program.path()).mkpath(QStringLiteral("txt"));
    QDir(program.path()).mkpath(QStringLiteral("dbf"));
    QFile(program.filePath(QStringLiteral("dbf/JH.TXT"))).open(QIODevice::WriteOnly);
    try {
        bench::onEachBackEnd(QStringLiteral("station_waits"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "station_waits: %s\n", qPrintable(e.message()));
        return 1;
    }
    setProgramFolder(QString());
    return 0;
}
