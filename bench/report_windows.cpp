// report_windows [--rows N] [--sqlite-only] [--pg "host=... port=... user=..."]
// Presses 统计 in every report window, offscreen, on N bill rows (default 500000) of the synthetic
// data set with a month of payments, on SQLite and, when a server is named (--pg, or
// RAVIK_TEST_PG), on PostgreSQL, and records the longest time the window went unpainted while it
// computed. The window asks for a new picture each time it has painted one, so every moment the
// event loop gets shows as a paint. A list window then has its grid paged down to its end (or to
// 20,000 rows), as a clerk scrolling through it would. Each window prints the peak memory of the
// program from its opening to its closing.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/paint_watch.h"
#include "bench/peak_memory.h"
#include "bench/printing_prompter.h"
#include "core/app_context.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "reports/windows/income_report_window.h"
#include "reports/windows/sanitation_fee_window.h"
#include "reports/windows/security_fee_window.h"
#include "reports/windows/price_report_window.h"
#include "reports/windows/charges_report_window.h"
#include "reports/windows/water_sales_window.h"
#include "reports/windows/bank_report_window.h"
#include "reports/windows/invoice_count_window.h"
#include "reports/windows/bank_office_window.h"
#include "reports/windows/reading_report_window.h"
#include "reports/windows/sewage_fee_window.h"
#include "reports/windows/customer_type_query_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractItemModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace ravik;

namespace {

// Notes the first paint of a list's rows.
class FirstRows : public QObject {
public:
    explicit FirstRows(QTableView* list) : list_(list)
    {
        if (list)
            list->viewport()->installEventFilter(this);
    }
    QElapsedTimer clock;
    double at = -1; // ms after the press

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && at < 0 && clock.isValid() && list_->model() && list_->model()->rowCount() > 0)
            at = double(clock.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    QTableView* list_;
};

void run(const char* name, Db& db, int rows)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeDataset(db, plan);
    bench::fillDatasetJournals(db, plan.readingDay);
    bench::freshen(db);
    std::printf("  data set: %d bill rows and their month of payments, made in %.1f s\n", rows,
                double(made.elapsed()) / 1000.0);

    Clock::install(std::make_unique<FixedClock>(QDateTime(plan.readingDay, QTime(10, 0))));
    AppContext ctx;
    ctx.Connection = db.settings();
    ctx.ConnectionCopy = db.settings();
    ctx.DepartmentCode = QStringLiteral("2");
    setAppContext(&ctx);

    const struct {
        const char* window;
        std::function<QWidget*()> open;
        const char* button;
    } windows[] = {
        {"TForm39 卫生费月报表", [] { return new TForm39; }, "TeThemeButton3"},
        {"TForm399 治安费月报表", [] { return new TForm399; }, "TeThemeButton3"},
        {"TForm40 按价格统计报表", [] { return new TForm40; }, "TeThemeButton3"},
        {"TForm41 收款方式月报表", [] { return new TForm41; }, "TeThemeButton3"},
        {"TForm4101 水量销售及回收报表", [] { return new TForm4101; }, "TeThemeButton3"},
        {"TForm42 按银行统计报表", [] { return new TForm42; }, "TeThemeButton3"},
        {"TForm43 发票使用情况报表", [] { return new TForm43; }, "BitBtn3"},
        {"TForm44 收款方式按银行报表", [] { return new TForm44; }, "TeThemeButton3"},
        {"TForm45 抄表统计报表 (routes)", [] { return new TForm45; }, "Button2"},
        {"TForm45 抄表统计报表 (types)", [] { return new TForm45; }, "Button1"},
        {"TForm539 排污费月报表", [] { return new TForm539; }, "TeThemeButton3"},
        {"TForm1144 水费收入月报表", [] { return new TForm1144; }, "SpeedItem4"},
        {"TForm96 按性质统计查询", [] { return new TForm96; }, "BitBtn1"},
    };
    for (const auto& w : windows) {
        bench::resetPeakMemory();
        std::unique_ptr<QWidget> window(w.open());
        window->resize(1000, 700);
        window->show();
        QCoreApplication::processEvents();
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(w.button));
        if (!button) {
            std::printf("  %-32s no button %s\n", w.window, w.button);
            continue;
        }
        // A list window: when its first rows were first painted, counted from the press.
        auto* list = window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        FirstRows firstRows(list);
        bench::PaintWatch watch(window.get());
        const bench::PaintWatch::Result r = watch.watch([&] {
            firstRows.clock.start();
            button->click();
        });
        std::printf("  %-32s 统计 %8.1f ms, longest unpainted %7.1f ms, %zu paints", w.window, r.seconds * 1e3,
                    r.longestUnpainted * 1e3, r.paints);
        // A long list: the time to its first rows on the screen is the press, then its pages.
        if (auto* grid = list; grid && grid->model()) {
            QCoreApplication::processEvents();
            if (firstRows.at >= 0)
                std::printf(", first rows painted at %.1f ms", firstRows.at);
            QElapsedTimer paging;
            paging.start();
            int pages = 0;
            while (grid->model()->rowCount() < 20000 && pages < 2000) {
                grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                ++pages;
                if (!grid->model()->canFetchMore({}))
                    break;
            }
            std::printf(", %d rows shown, paged to them in %.1f ms", grid->model()->rowCount(), double(paging.nsecsElapsed()) / 1e6);
        }
        std::printf(", peak memory %.0f MiB\n", bench::peakMemoryMiB());
        std::fflush(stdout);
    }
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
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("report_windows").number("--rows", rows).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    Prompter::install(std::make_unique<bench::PrintingPrompter>());
    try {
        bench::onEachBackEnd(QStringLiteral("report_windows"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "report_windows: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
