// list_windows [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Opens the long list windows, offscreen, on the end of a month of N bill rows (default 500000)
// whose lists hold a row for every bill row (the day's change log, the message buffer, the
// day's failed and sent messages, a collection document for each bill row collected, the day's counter
// payments for the cancellation dialog, the month's collection items made VAT items for the VAT
// list; last, every bill row a printed row of one route for the reprint dialog), and times each
// from its opening (or its 查询, or the day picked) to its first rows on the screen, beside the
// strict floor: the same first rows read once by the list's statement on the same engine. Then
// the list is scrolled ten pages on. Each run prints the program's peak memory from the window's
// opening to its closing.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/paint_watch.h"
#include "bench/peak_memory.h"
#include "bench/printing_prompter.h"
#include "accounts/sms_staging.h"
#include "accounts/windows/sms_windows.h"
#include "charging/payment_cancellation.h"
#include "charging/windows/payment_cancellation_window.h"
#include "collection/collection_lists.h"
#include "collection/windows/collection_query_window.h"
#include "collection/windows/collection_receipt_window.h"
#include "core/ui/bill_row_grid.h"
#include "core/app_context.h"
#include "core/change_log/change_log.h"
#include "core/change_log/change_log_window.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_invoices.h"
#include "printing/windows/bank_debit_invoice_reprint_window.h"
#include "printing/windows/bank_debit_invoice_window.h"
#include "printing/windows/reprint_dialog.h"
#include "printing/windows/vat_list_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace ravik;

namespace {

// Notes the first paint of a list that has rows.
class FirstRows : public QObject {
public:
    explicit FirstRows(QTableView* list) : list_(list) { list->viewport()->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && list_->model() && list_->model()->rowCount() > 0)
            painted = true;
        return false;
    }

private:
    QTableView* list_;
};

// Every bill row gets a row in each list: the change log and the failed and sent messages of the
// reading day, and the message buffer.
void fillLists(Db& db, const QDate& day)
{
    const Binds on{{QStringLiteral(":d"), db.dateValue(day)}};
    Transaction t(db);
    db.exec(QStringLiteral("insert into rizhi (d_ate, bz) select :d, '表号:'||SBBH||' 用水性质 1->2' from sf"), on);
    db.exec(QStringLiteral("insert into dfsdl (id, mobile, content, deadtime) select rid, '139'||cast(rid as varchar(20)), "
                           "'尊敬的用户'||SBBH||'，您本月水费已出账，请及时缴纳。', :d from sf"),
            on);
    db.exec(QStringLiteral("insert into dfsdl3 (id, mobile, content, deadtime, userport1) select rid, '139'||cast(rid as varchar(20)), "
                           "'尊敬的用户'||SBBH||'，您本月水费已出账，请及时缴纳。', :d, '失败' from sf"),
            on);
    // The gateway's sent messages: each customer's own text, all sent that day.
    db.exec(QStringLiteral("insert into yfsdl (id, mobile, content, SENDtime, status, password) select rid, '139'||cast(rid as varchar(20)), "
                           "'尊敬的用户'||SBBH||'，您本月水费已出账，请及时缴纳。', :d, 0, 'secret' from sf"),
            on);
    // The collection's documents of the month, half of them returned.
    const QString documents = CollectionPeriod::ofDay(day).documents();
    const auto document = [&](const QString& returned, const QString& on, int half) {
        return QStringLiteral("insert into ") + documents + QStringLiteral(" (WYDH, DZZS, KHQC, KHYH, YHZH, SSJE, WYRQ") + returned
             + QStringLiteral(") select 'W'||cast(rid as varchar(7)), 1, substr(KHQC, 1, 30), KHYH, YHZH, SSJE, :d") + on
             + QStringLiteral(" from sf where (rid/3)%3=2 and rid%2=") + QString::number(half);
    };
    db.exec(document(QStringLiteral(", HDRQ, HDBZ"), QStringLiteral(", :d, 1"), 0), on);
    db.exec(document(QString(), QString(), 1), on);
    // Each document's item, its amount the document's.
    db.exec(QStringLiteral("insert into ") + CollectionPeriod::ofDay(day).items()
                + QStringLiteral(" (WYDH, SBBH, YHZH, SSJE, SFRQ) select 'W'||cast(rid as varchar(7))||'(1)', SBBH, YHZH, SSJE, :d from sf "
                                 "where (rid/3)%3=2"),
            on);
    t.commit();
}

QTableView* namedList(QWidget* w) { return w->findChild<QTableView*>(QStringLiteral("DBGrid1")); }

struct ListWindow {
    const char* name;
    std::function<PagedListQuery()> query;             // the list's statement, for the floor
    std::function<QWidget*()> open;                    // a new window
    std::function<void(QWidget*)> press = nullptr;     // what brings the list, after the opening
    std::function<QTableView*(QWidget*)> list = namedList;
    // A list the window once read whole (every column of every row into a grid): that way is
    // timed once beside it, to first rows and peak memory.
    std::function<ListQuery()> readWhole = nullptr;
};

// The list read the way the windows read theirs before they read by pages.
void measureReadWhole(const ListWindow& w, Db& db)
{
    const ListQuery q = w.readWhole();
    malloc_trim(0);
    bench::resetPeakMemory();
    QElapsedTimer t;
    t.start();
    auto grid = std::make_unique<QTableView>();
    auto* model = new SelectionQueryModel(grid.get());
    grid->setModel(model);
    grid->resize(1000, 700);
    QSqlQuery rows = db.query(q.sql, q.binds);
    model->setRows(rows);
    FirstRows first(grid.get());
    grid->show();
    while (!first.painted && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const int count = model->rowCount();
    grid.reset();
    std::printf("  read whole as before: %d rows, first rows in %.1f ms, peak RSS %.0f MiB\n", count, ms, bench::peakMemoryMiB());
}

void measure(const ListWindow& w, Db& db, int rounds)
{
    bench::Timings ours, floor;
    std::vector<double> peaks;
    double scrolled = 0;
    int rows = 0;
    for (int r = 0; r < rounds; ++r) {
        { // the floor: the first page of the list's statement, every value read once
            const PagedListQuery q = w.query();
            QElapsedTimer t;
            t.start();
            QSqlQuery s = db.query(q.sql + QStringLiteral(" limit 256"), q.binds);
            qsizetype chars = 0;
            const int columns = s.record().count();
            while (s.next())
                for (int c = 0; c < columns; ++c)
                    chars += s.value(c).isNull() ? 0 : 1;
            floor.ms.push_back(double(t.nsecsElapsed()) / 1e6);
            if (chars == 0)
                std::printf("    floor read nothing\n");
        }
        // Memory an earlier window (or the other back end's run) freed goes back to the system
        // first, so that the peak is this window's.
        malloc_trim(0);
        bench::resetPeakMemory();
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QWidget> window(w.open());
        window->resize(1000, 700);
        QTableView* list = w.list(window.get());
        if (!list) {
            std::printf("  %s: no list DBGrid1\n", w.name);
            return;
        }
        if (w.press) {
            window->show();
            QCoreApplication::processEvents();
            t.start();
            w.press(window.get());
        }
        FirstRows first(list);
        window->show();
        while (!first.painted && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ours.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Ten pages on, as a clerk scrolling would.
        QElapsedTimer s;
        s.start();
        for (int page = 0; page < 10 && list->model()->canFetchMore({}); ++page) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        scrolled += double(s.nsecsElapsed()) / 1e6;
        rows = list->model()->rowCount();
        window.reset();
        peaks.push_back(bench::peakMemoryMiB());
    }
    std::printf("  %s\n", w.name);
    if (w.readWhole)
        measureReadWhole(w, db);
    bench::printRatio("first rows", ours, "floor", floor);
    std::sort(peaks.begin(), peaks.end());
    std::printf("  peak RSS min %.0f MiB median %.0f MiB max %.0f MiB; ten pages on (%d rows) in %.1f ms a run\n", peaks.front(),
                peaks[peaks.size() / 2], peaks.back(), rows, scrolled / rounds);
    std::fflush(stdout);
}

// The receipt screen's consistency check (过滤) from its first row over every unreturned document,
// each agreeing with its items, beside the floor: the listed documents and every item of the
// month read once.
void measureCheck(Db& db, const QDate& day, const QDate& monthStart, int rounds)
{
    bench::Timings ours, floor;
    std::vector<double> peaks;
    const CollectionPeriod period = CollectionPeriod::ofDay(day);
    for (int r = 0; r < rounds; ++r) {
        {
            const PagedListQuery list = receiptScreenInitialList(db, period, monthStart);
            QElapsedTimer t;
            t.start();
            qsizetype n = 0;
            QSqlQuery d = db.query(QStringLiteral("select rid, WYDH, SSJE from %1 where %2").arg(list.from, list.where), list.binds);
            while (d.next())
                n += d.value(0).isNull() + d.value(1).isNull() + d.value(2).isNull();
            QSqlQuery i = db.query(QStringLiteral("select WYDH, SSJE from %1").arg(period.items()));
            while (i.next())
                n += i.value(0).isNull() + i.value(1).isNull();
            floor.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        malloc_trim(0);
        bench::resetPeakMemory();
        auto window = std::make_unique<TForm83>();
        window->resize(1000, 700);
        window->show();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        window->checkDocuments();
        ours.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        window.reset();
        peaks.push_back(bench::peakMemoryMiB());
    }
    std::printf("  TForm83 托收回单输入, 过滤 over every unreturned document\n");
    bench::printRatio("check", ours, "floor", floor);
    std::sort(peaks.begin(), peaks.end());
    std::printf("  peak RSS min %.0f MiB median %.0f MiB max %.0f MiB\n", peaks.front(), peaks[peaks.size() / 2], peaks.back());
    std::fflush(stdout);
}

void run(const char* name, Db& db, int rows, int rounds)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeEndOfMonthDataset(db, plan);
    fillLists(db, plan.readingDay);
    bench::freshen(db);
    std::printf("  data set: %d bill rows, their month of payments and a list row each, made in %.1f s\n", rows,
                double(made.elapsed()) / 1000.0);

    Clock::install(std::make_unique<FixedClock>(QDateTime(plan.readingDay, QTime(10, 0))));
    AppContext ctx;
    ctx.Connection = db.settings();
    ctx.ConnectionCopy = db.settings();
    ctx.DepartmentCode = QStringLiteral("2");
    ctx.MonthStart = QStringLiteral("%1-%2-1").arg(plan.readingDay.year()).arg(plan.readingDay.month());
    setAppContext(&ctx);
    const QDate day = plan.readingDay;
    const QDate monthStart(day.year(), day.month(), 1);
    // The reprint dialog of the bank-debit invoices lists one route's printed rows: measured last,
    // with every bill row made a printed bank-debit row of route 1 of the department first.
    std::unique_ptr<TForm52> printWindow;
    const auto printedRoute = [&] {
        if (!printWindow) {
            db.exec(QStringLiteral("update sf set SKFS=1, SFBZ=1, KPBZ=1, XLBH=1, BMDM=:d, FPBH='0000001'"),
                    {{QStringLiteral(":d"), ctx.DepartmentCode}});
            bench::freshen(db);
            printWindow = std::make_unique<TForm52>();
        }
        PagedListQuery q = bank_debit::ReprintListSql(false);
        q.binds = {{QStringLiteral(":c"), printWindow->printRoute()}, {QStringLiteral(":d"), ctx.DepartmentCode}};
        return pagedList(QStringLiteral("FPBH, YHBH, XLBH, SBBH, WJBH, YHMC, YHDZ, KHQC, KHYH, YHZH, SFDJ, ZNJ, ZNYF, BYSF, SYXD, "
                                        "BYXD, SSJE, SSSL, SELE"),
                         q.from, q.where, q.binds, q.orderBy);
    };

    ctx.OperatorName = QStringLiteral("收费员"); // the operator of every counter payment of the data set
    ctx.BusinessDate = day.toString(QStringLiteral("yyyy-MM-dd"));
    // The lists that stay read whole are one route's: how long the longest of them gets.
    const auto longestRoute = [&](const QString& where) {
        return db.scalar(QStringLiteral("select max(n) from (select count(*) as n from sf where %1 group by bmdm, xlbh) x").arg(where)).toInt();
    };
    std::printf("  longest route lists read whole: counter %d rows, bank dunning %d, cash dunning %d\n",
                longestRoute(QStringLiteral("skfs=2")), longestRoute(QStringLiteral("sfbz=0 and skfs=1 and ssje>0 and znyf<2")),
                longestRoute(QStringLiteral("sfbz=0 and skfs=2 and ssje>0")));
    // The VAT list holds every collection item of the month made a VAT item of another bank, not
    // yet returned, with its document number.
    bool vatItems = false;
    const auto vatList = [&] {
        if (!vatItems) {
            db.exec(QStringLiteral("update %1 set SKFS=4, HDRQ=null, SFRQ=:d, ZRYH=coalesce(ZRYH, '100'), WYDH='W'||cast(rid as varchar(7))")
                        .arg(monthTable(QStringLiteral("tsda"), day.month())),
                    {{QStringLiteral(":d"), db.dateValue(day)}});
            bench::freshen(db);
            vatItems = true;
        }
        return vat_lists::PagedList(db, CurrentDocumentMonth(), false, true);
    };

    const ListWindow windows[] = {
        {"TRZ 系统操作日志, the day's rows at opening", [&] { return changeLogOfDay(db, day); }, [] { return new TRZ; }},
        {"TRZ 系统操作日志, 全部 of the month by date", [&] { return *changeLogOfRange(db, monthStart, day, QStringLiteral("全部")); },
         [] { return new TRZ; },
         [&](QWidget* w) {
             w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->setDate(monthStart);
             w->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentText(QStringLiteral("全部"));
             static_cast<TRZ*>(w)->query();
         }},
        {"TFormmess5 发送缓冲表", [] { return pagedList("id, mobile, content", "dfsdl", "1=1", {}, "id"); },
         [&] { return new TFormmess5(db); }},
        {"TForm84 托收查询, the documents at opening",
         [&] {
             PagedListQuery q = queryScreenInitialList(db, CollectionPeriod::ofDay(day), monthStart);
             return pagedList(QStringLiteral("KHQC, WYDH, SSJE, YHZH, DZZS, HDRQ, WYRQ, KHYH"), q.from, q.where, q.binds, q.orderBy);
         },
         [] { return new TForm84; }, nullptr,
         [](QWidget* w) { return w->findChild<BillRowGrid*>(QStringLiteral("DBGridEh2"))->view(); }},
        {"TForm83 托收回单输入, the unreturned documents at opening",
         [&] {
             PagedListQuery q = receiptScreenInitialList(db, CollectionPeriod::ofDay(day), monthStart);
             return pagedList(QStringLiteral("KHQC, WYDH, SSJE, YHZH, DZZS, HDRQ, WYRQ, KHYH, SELE"), q.from, q.where, q.binds, q.orderBy);
         },
         [] { return new TForm83; }, nullptr,
         [](QWidget* w) { return w->findChild<BillRowGrid*>(QStringLiteral("DBGridEh2"))->view(); }},
        {"TFormmess1 失败短信明细表, every distinct message at opening", [] { return distinctFailedMessages(); },
         [&] { return new TFormmess1(db); }},
        {"TFormmess1 失败短信明细表, the day's messages by id",
         [&] { return failedMessagesOfDay(db, day); }, [&] { return new TFormmess1(db); },
         [&](QWidget* w) {
             auto* date = w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"));
             {
                 const QSignalBlocker still(date);
                 date->setDate(day.addDays(-1));
             }
             date->setDate(day);
         }},
        {"TFormmess2 已发短信明细表, each text and time counted, at opening", [] { return sentMessageCounts(); },
         [&] { return new TFormmess2(db); }, nullptr, namedList,
         [] {
             return ListQuery{QStringLiteral("select deadtime,content,count(*)as sl from view6 group by content,deadtime order by deadtime"), {}};
         }},
        {"TForm85 注销收费单, the operator's payments of the day at opening",
         [&] { return CancellationListQuery(db, day, ctx.OperatorName, ctx.DepartmentCode); }, [] { return new TForm85(nullptr); },
         nullptr, namedList,
         [&] {
             PagedListQuery q = CancellationListQuery(db, day, ctx.OperatorName, ctx.DepartmentCode);
             q.sql = QStringLiteral("select * from %1 where %2 order by rid").arg(q.from, q.where);
             return ListQuery(q);
         }},
        {"TForm866 增值税票清单, every collection item of the month a VAT item", vatList, [] { return new TForm866; }, nullptr,
         [](QWidget* w) { return w->findChild<QTableView*>(QStringLiteral("RxDBGrid1")); },
         [&] {
             vatList();
             return ListQuery{vat_lists::ListSql(CurrentDocumentMonth(), false, true), vat_lists::ListBinds(db, CurrentDocumentMonth())};
         }},
        {"TForm71 划款发票重打, every bill row a printed row of the route", printedRoute,
         [&] { return new TForm71(printWindow.get()); }},
    };
    for (const ListWindow& w : windows) {
        measure(w, db, rounds);
        if (QByteArray(w.name).startsWith("TForm83"))
            measureCheck(db, day, monthStart, rounds);
    }
    printWindow.reset();
    setAppContext(nullptr);
    Clock::install(nullptr);
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenWindows();
    QApplication app(argc, argv);
    int rows = 500000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("list_windows").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    Prompter::install(std::make_unique<bench::PrintingPrompter>());
    try {
        bench::onEachBackEnd(QStringLiteral("list_windows"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "list_windows: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
