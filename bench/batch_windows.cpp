// batch_windows [--rows N] [--waiting W] [--accounts A] [--sqlite-only] [--pg "host=... port=... user=..."]
// Runs the month-end carry (数据结转), a bank debit file (制划款文件, W waiting rows of one bank,
// default every row) and the collection bookkeeping (托收做账, A collection accounts, default 300:
// it reads the bill rows of each account apart) through their windows, offscreen,
// on N bill rows (default 500000) of the synthetic data set, on SQLite and, when a server is named
// (--pg, or RAVIK_TEST_PG), on PostgreSQL, and records the longest time the window went unpainted
// while it worked, and how often its gauge moved. Each run starts from the same copy of the bill
// rows. Aim: no window unpainted for more than 0.5 s.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "bench/paint_watch.h"
#include "bench/peak_memory.h"
#include "collection/windows/debit_file_window.h"
#include "collection/windows/collection_bookkeeping_window.h"
#include "core/app_context.h"
#include "core/db/schema.h"
#include "core/month_end/month_end_window.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace ravik;

namespace {

// Messages go to the output; the questions that start a run are answered yes, the others
// (insert a disk, print) no.
class PrintingPrompter : public Prompter {
public:
    void warn(const QString& text, QWidget*) override { std::printf("    message: %s\n", qPrintable(text.left(120))); }
    void info(const QString& text, QWidget*) override { warn(text, nullptr); }
    bool confirm(const QString& text, QWidget*) override
    {
        const bool yes = !text.contains(QStringLiteral("放入")) && !text.contains(QStringLiteral("打印"));
        std::printf("    question: %s %s\n", qPrintable(text.left(60)), yes ? "yes" : "no");
        return yes;
    }
    bool ask(const QString& text, QWidget*) override { return confirm(text, nullptr); }
};

const QDate kRunDay(2016, 5, 20);

// Counts the distinct values the window's gauge showed, and times its last step (to 100%: the
// saving, the commit in it).
struct GaugeSteps {
    explicit GaugeSteps(QWidget* window)
    {
        clock.start();
        if (auto* gauge = window->findChild<QProgressBar*>(QStringLiteral("Gauge1")))
            QObject::connect(gauge, &QProgressBar::valueChanged, gauge, [this](int v) {
                ++steps, last = v;
                const qint64 now = clock.nsecsElapsed();
                if (v == 100 && lastStep == 0)
                    lastStep = double(now - before) / 1e9;
                before = now;
            });
    }
    int steps = 0;
    int last = -1;
    QElapsedTimer clock;
    qint64 before = 0;
    double lastStep = 0; // seconds
};

void watchWindow(const char* what, QWidget* window, const char* button, const std::function<void()>& before = {})
{
    window->resize(900, 600);
    window->show();
    QCoreApplication::processEvents();
    if (before)
        before();
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
    if (!b) {
        std::printf("  %-24s no button %s\n", what, button);
        return;
    }
    GaugeSteps gauge(window);
    bench::PaintWatch watch(window);
    malloc_trim(0);
    bench::resetPeakMemory();
    const bench::PaintWatch::Result r = watch.watch([&] { b->click(); });
    std::printf("  %-24s %8.2f s, longest unpainted %6.3f s (aim 0.5 s), %zu paints, gauge moved %d times (last %d%%, "
                "its last step %.2f s), peak RSS %.0f MiB\n",
                what, r.seconds, r.longestUnpainted, r.paints, gauge.steps, gauge.last, gauge.lastStep, bench::peakMemoryMiB());
    std::fflush(stdout);
}

void run(const char* name, Db& db, int rows, int waiting, int accounts)
{
    std::printf("%s\n", name);
    bench::printLoad();
    bench::DatasetPlan plan;
    plan.customers = rows;
    QElapsedTimer made;
    made.start();
    bench::makeDataset(db, plan);
    const QString columns = businessColumns(QStringLiteral("sf")).join(',');
    db.exec(QStringLiteral("delete from sftmp"));
    db.exec(QStringLiteral("insert into sftmp (%1) select %1 from sf").arg(columns));
    if (db.scalar(QStringLiteral("select count(*) from BANKCODE where CODE='301'")).toInt() == 0)
        db.exec(QStringLiteral("insert into BANKCODE (CODE, BANKNAME, ZRYH, SM) values ('301', '邮政储蓄银行', '100', '银行划款')"));
    std::printf("  data set: %d bill rows, made in %.1f s\n", rows, double(made.elapsed()) / 1000.0);
    const auto restore = [&] {
        Transaction t(db);
        db.exec(QStringLiteral("delete from sf"));
        db.exec(QStringLiteral("insert into sf (%1) select %1 from sftmp").arg(columns));
        db.exec(QStringLiteral("delete from dak5"));
        db.exec(QStringLiteral("delete from base where SM='已结转月份'"));
        t.commit();
    };

    AppContext ctx;
    ctx.Connection = db.settings();
    ctx.ConnectionCopy = db.settings();
    ctx.DepartmentCode = QStringLiteral("2");
    ctx.RightFlags.fill(true);
    setAppContext(&ctx);

    // Month-end: no row out at a bank.
    restore();
    db.exec(QStringLiteral("update sf set SFBZ=0 where SFBZ=6"));
    bench::freshen(db);
    {
        TForm38 w;
        watchWindow("月末结转 TForm38", &w, "TeThemeButton1");
    }

    // The debit file: the first `waiting` rows wait for the postal bank.
    restore();
    db.exec(QStringLiteral("update sf set SKFS=1, SFBZ=0, KHYH='301', BMDM='2', SSJE=SSJE+1.25, "
                           "YHZH='6222'||cast(rid as varchar(20)), KHQC='户名'||cast(rid as varchar(20)) where rid<=:r"),
            {{":r", db.scalar(QStringLiteral("select rid from sf order by rid limit 1 offset %1").arg(waiting - 1))}});
    bench::freshen(db);
    {
        TForm20 w;
        watchWindow("制划款文件 TForm20", &w, "TeThemeButton5",
                    [&] { w.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentText(QStringLiteral("邮政储蓄银行")); });
        std::printf("    rows sent: %d\n", db.scalar(QStringLiteral("select count(*) from sf where SFBZ=6")).toInt());
    }

    // The bookkeeping: abnormal readings skipped first, as the clerk would; the first `accounts`
    // collection rows stay collection rows.
    restore();
    db.exec(QStringLiteral("update sf set SKFS=2 where SKFS in (3,4) and rid>:r"),
            {{":r", db.scalar(QStringLiteral("select rid from sf where SKFS in (3,4) order by rid limit 1 offset %1").arg(accounts - 1))}});
    db.exec(QStringLiteral("update sf set SFPJ=1 where (byys>=lsgw and sfpj is null) or (byxd<syxd and sfpj is null and "
                           "byxd>=0 and skfs<>7 and skfs<>11 and skfs<>12)"));
    bench::freshen(db);
    {
        TForm94 w;
        watchWindow("托收做账 TForm94", &w, "TeThemeButton1");
        std::printf("    rows on documents: %d\n", db.scalar(QStringLiteral("select count(*) from sf where SFBZ=7")).toInt());
    }
    setAppContext(nullptr);
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenWindows();
    QApplication app(argc, argv);
    int rows = 500000;
    int waiting = 0;
    int accounts = 300;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("batch_windows").number("--rows", rows).number("--waiting", waiting).number("--accounts", accounts).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    if (waiting <= 0 || waiting > rows)
        waiting = rows;
    QTemporaryDir program;
    setProgramFolder(program.path());
    QDir(program.path()).mkpath(QStringLiteral("txt"));
    QDir(program.path()).mkpath(QStringLiteral("dbf"));
    QFile(program.filePath(QStringLiteral("dbf/JH.TXT"))).open(QIODevice::WriteOnly);
    Clock::install(std::make_unique<FixedClock>(QDateTime(kRunDay, QTime(10, 0))));
    Prompter::install(std::make_unique<PrintingPrompter>());
    try {
        bench::onEachBackEnd(QStringLiteral("batch_windows"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, waiting, accounts); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "batch_windows: %s\n", qPrintable(e.message()));
        return 1;
    }
    Clock::install(nullptr);
    return 0;
}
