// debit_file_rerun [--rows N] [--rounds R] [--sqlite-only] [--pg-only] [--pg "host=... port=... user=..."]
// A station killed between the commit of a postal debit file of N rows (default 50000) and its
// rename, then what the clerk does next, timed: the window opens (the file put in place from the
// marks, the files gone from txt looked for) and 确认生成文件 is pressed again (refused, naming the
// day's file that holds the rows). The record tables are made anew before every kill and the killed run
// never analyses them, as on a database whose first file this is: the plan must not hang on
// statistics. Beside it the floor: the rows out read once in the file's order and written as
// plain GBK lines, and their count and sum read once. The kill is a child process of this program
// stopped with SIGKILL once it says its marks are committed (outside the timing).
// Aim: ours at most 4 times the floor on both back ends (it reads the rows out three times: to
// write the file again, to find the files gone, and for the refusal that names the file; the floor
// once), whatever the planner knows of the tables.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "collection/debit_files.h"
#include "core/db/schema.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"
#include "core/util/user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace ravik;

namespace {

const char* const kWaiting = "SSJE>0 and SKFS=1 and SFBZ=0 and KHYH='301' and BMDM='2'";
const QDate kDay(2016, 5, 20);

DebitFileRequest postalRequest()
{
    DebitFileRequest r;
    r.format = DebitFormat::Postal;
    r.selection = {QStringLiteral("2"), QStringLiteral("301"), false};
    r.bankName = QStringLiteral("邮政储蓄银行");
    r.today = kDay;
    return r;
}

// The child: writes the file and stops for good after the commit, as a program ended there.
int child()
{
    const auto env = [](const char* name) { return qEnvironmentVariable(name); };
    setProgramFolder(env("RAVIK_BENCH_FOLDER"));
    ConnectionSettings s;
    if (!env("RAVIK_BENCH_SQLITE").isEmpty()) {
        s.sqliteFile = env("RAVIK_BENCH_SQLITE");
        s.createSqliteWhenMissing = false;
    } else {
        s = ConnectionSettings::postgresFromKeywords(env("RAVIK_BENCH_PG"), env("RAVIK_BENCH_DB"));
    }
    try {
        Db db(s);
        DebitFileRequest r = postalRequest();
        r.committed = [] {
            std::puts("committed");
            std::fflush(stdout);
            for (;;)
                pause();
        };
        WriteDebitFile(db, r);
    } catch (const UserError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

void killAfterCommit(Db& db, const QString& folder, const QString& pg)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RAVIK_BENCH_FOLDER"), folder);
    if (db.backend() == Backend::Sqlite) {
        env.insert(QStringLiteral("RAVIK_BENCH_SQLITE"), db.settings().sqliteFile);
    } else {
        env.insert(QStringLiteral("RAVIK_BENCH_PG"), pg);
        env.insert(QStringLiteral("RAVIK_BENCH_DB"), db.settings().database);
    }
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    if (!p.waitForStarted())
        throw UserError(QStringLiteral("the child did not start"));
    QByteArray said;
    while (!said.contains('\n') && p.waitForReadyRead(600000))
        said += p.readAllStandardOutput();
    if (!said.startsWith("committed"))
        throw UserError(QStringLiteral("the child said: ") + QString::fromUtf8(said));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
}

void prepare(Db& db, int rows)
{
    bench::DatasetPlan plan;
    plan.customers = rows + 1000;
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    const QVariant last = db.scalar(QStringLiteral("select rid from sf order by rid limit 1 offset %1").arg(rows - 1));
    db.exec(QStringLiteral("update sf set SKFS=1, SFBZ=0, KHYH='301', BMDM='2', SSJE=SSJE+1.25, "
                           "YHZH='6222'||cast(rid as varchar(20)), KHQC='户名'||cast(rid as varchar(20)) where rid<=:r"),
            {{":r", last}});
    db.exec(QStringLiteral("update sf set SKFS=2 where rid>:r"), {{":r", last}});
    db.exec(QStringLiteral("insert into BANKCODE (CODE, BANKNAME, ZRYH, SM) values ('301', '邮政储蓄银行', '100', '银行划款')"));
    std::printf("  data set: %d bill rows, %d waiting\n", stats.rows,
                db.scalar(QStringLiteral("select count(*) from sf where %1").arg(QLatin1String(kWaiting))).toInt());
}

void floorRun(Db& db, const QString& path)
{
    QSqlQuery q = db.query(QStringLiteral("select XLBH, SBBH, YHZH, KHQC, SSJE from sf where SFBZ=6 order by YHZH nulls first, rid"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("cannot write ") + path);
    while (q.next())
        f.write(q.value(0).toByteArray() + toGbk(q.value(1).toString()) + ' ' + toGbk(q.value(2).toString())
                + toGbk(q.value(3).toString()) + q.value(4).toByteArray() + "\r\n");
    f.close();
    q.finish();
    db.scalar(QStringLiteral("select count(*) + sum(SSJE) from sf where SFBZ=6"));
}

void oursRun(Db& db, int rows)
{
    const QList<RestoredFile> restored = RestoreMissingDebitFiles(db);
    if (restored.size() != 1 || restored.first().count != rows)
        throw UserError(QStringLiteral("the file was not put back whole"));
    if (!GoneDebitFiles(db).isEmpty())
        throw UserError(QStringLiteral("a file taken for gone"));
    try {
        WriteDebitFile(db, postalRequest());
    } catch (const UserError& e) {
        // Refused, naming the file that holds the rows (nothing waits, or the day's file holds them).
        if (e.message().contains(QStringLiteral("YZ160520.TXT（工作站")))
            return;
        throw;
    }
    throw UserError(QStringLiteral("the press was not refused"));
}

void run(const char* name, Db& db, int rows, int rounds, const QString& folder, const QString& pg)
{
    std::printf("%s\n", name);
    bench::printLoad();
    prepare(db, rows);
    const QString columns = businessColumns(QStringLiteral("sf")).join(',');
    db.exec(QStringLiteral("delete from sftmp"));
    db.exec(QStringLiteral("insert into sftmp (%1) select %1 from sf").arg(columns));
    const QString floorPath = folder + QStringLiteral("floor.txt");
    auto restore = [&] {
        {
            Transaction tx(db);
            db.exec(QStringLiteral("delete from sf"));
            db.exec(QStringLiteral("insert into sf (%1) select %1 from sftmp").arg(columns));
            tx.commit();
        }
        QDir(folder + QStringLiteral("txt")).removeRecursively();
        QDir(folder).mkpath(QStringLiteral("txt"));
        QFile::remove(floorPath);
        bench::freshen(db);
        // The record tables as on a database whose first file this is: never analysed.
        db.exec(QStringLiteral("drop table fswjmx"));
        db.exec(QStringLiteral("drop table fswj"));
        createMissingTable(db, QStringLiteral("fswj"));
        createMissingTable(db, QStringLiteral("fswjmx"));
        killAfterCommit(db, folder, pg);
    };
    const auto t = bench::alternate(rounds, restore, {[&] { floorRun(db, floorPath); }, [&] { oursRun(db, rows); }});
    std::printf("  alternated, %d runs each, each after its own kill; aim: ratio at most 4\n", rounds);
    bench::printRatio("opening after the kill + the press again", t[1], "floor (rows out read once as lines + count)", t[0]);
    bench::printLoad();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return child();
    int rows = 50000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("debit_file_rerun").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    QTemporaryDir program;
    setProgramFolder(program.path());
    QDir(program.path()).mkpath(QStringLiteral("txt"));
    QDir(program.path()).mkpath(QStringLiteral("dbf"));
    QFile(program.filePath(QStringLiteral("dbf/JH.TXT"))).open(QIODevice::WriteOnly);
    const QString folder = program.path() + QLatin1Char('/');
    try {
        bench::onEachBackEnd(QStringLiteral("debit_file_rerun"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds, folder, pg); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "debit_file_rerun: %s\n", qPrintable(e.message()));
        return 1;
    }
    setProgramFolder(QString());
    return 0;
}
