// debit_file [--rows N] [--rounds R] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times WriteDebitFile (the postal format) on N waiting bill rows of one bank (default 100000)
// on SQLite and, when a server is named (--pg, or RAVIK_TEST_PG), on PostgreSQL, beside the
// floor: one select of the same rows in the file's order written as plain GBK lines to a file,
// and one set-based UPDATE marking them, committed. The runs alternate (floor, ours, ...), each
// from the same fresh copy of the bill rows (restored, vacuumed and analysed outside the timing).
// Aim: ours at most 1.3 times the floor on both back ends.
#include "bench/alternate.h"
#include "bench/back_ends.h"
#include "bench/dataset.h"
#include "bench/options.h"
#include "collection/debit_files.h"
#include "core/db/schema.h"
#include "core/platform/program_folder.h"
#include "core/text/gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace ravik;

namespace {

const char* const kWaiting = "SSJE>0 and SKFS=1 and SFBZ=0 and KHYH='301' and BMDM='2'";

void prepare(Db& db, int rows)
{
    bench::DatasetPlan plan;
    plan.customers = rows + 1000;
    QElapsedTimer t;
    t.start();
    const bench::DatasetStats stats = bench::makeDataset(db, plan);
    // The first `rows` bill rows become bank-debit rows of one bank waiting to be sent.
    const QVariant last = db.scalar(QStringLiteral("select rid from sf order by rid limit 1 offset %1").arg(rows - 1));
    db.exec(QStringLiteral("update sf set SKFS=1, SFBZ=0, KHYH='301', BMDM='2', SSJE=SSJE+1.25, "
                           "YHZH='6222'||cast(rid as varchar(20)), KHQC='户名'||cast(rid as varchar(20)) where rid<=:r"),
            {{":r", last}});
    db.exec(QStringLiteral("update sf set SKFS=2 where rid>:r"), {{":r", last}});
    std::printf("  data set: %d bill rows, %d waiting, made in %.1f s\n", stats.rows,
                db.scalar(QStringLiteral("select count(*) from sf where %1").arg(QLatin1String(kWaiting))).toInt(),
                double(t.elapsed()) / 1000.0);
}

void floorRun(Db& db, const QString& path, int rows)
{
    Transaction tx(db);
    QSqlQuery q = db.query(QStringLiteral("select XLBH, SBBH, YHZH, KHQC, SSJE from sf where %1 order by YHZH nulls first, rid")
                               .arg(QLatin1String(kWaiting)));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("cannot write ") + path);
    while (q.next())
        f.write(q.value(0).toByteArray() + toGbk(q.value(1).toString()) + ' ' + toGbk(q.value(2).toString())
                + toGbk(q.value(3).toString()) + q.value(4).toByteArray() + "\r\n");
    f.close();
    const int marked = db.exec(QStringLiteral("update sf set SFBZ=6 where %1").arg(QLatin1String(kWaiting)));
    tx.commit();
    if (marked != rows)
        throw DbError(QStringLiteral("the floor marked %1 rows").arg(marked));
}

void oursRun(Db& db, int rows)
{
    DebitFileRequest r;
    r.format = DebitFormat::Postal;
    r.selection = {QStringLiteral("2"), QStringLiteral("301"), false};
    r.bankName = QStringLiteral("邮政储蓄银行");
    r.today = QDate(2016, 5, 20);
    const QList<WrittenDebitFile> files = WriteDebitFile(db, r);
    if (files.first().count != rows)
        throw DbError(QStringLiteral("the file holds %1 records").arg(files.first().count));
}

void run(const char* name, Db& db, int rows, int rounds, const QString& folder)
{
    std::printf("%s\n", name);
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
        // Today's file would refuse nothing (no row is out), but each run writes it anew.
        for (const QString& f : QDir(folder + QStringLiteral("txt")).entryList(QDir::Files))
            QFile::remove(folder + QStringLiteral("txt/") + f);
        QFile::remove(floorPath);
        bench::freshen(db);
    };
    const auto t = bench::alternate(rounds, restore, {[&] { floorRun(db, floorPath, rows); }, [&] { oursRun(db, rows); }});
    std::printf("  alternated, %d runs each, each from the same fresh copy; aim: ratio at most 1.30\n", rounds);
    bench::printRatio("WriteDebitFile", t[1], "floor (select + plain lines + set-based UPDATE)", t[0]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    int rounds = 3;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("debit_file").number("--rows", rows).number("--rounds", rounds).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    QTemporaryDir program;
    setProgramFolder(program.path());
    QDir(program.path()).mkpath(QStringLiteral("txt"));
    QDir(program.path()).mkpath(QStringLiteral("dbf"));
    QFile(program.filePath(QStringLiteral("dbf/JH.TXT"))).open(QIODevice::WriteOnly);
    const QString folder = program.path() + QLatin1Char('/');
    try {
        bench::onEachBackEnd(QStringLiteral("debit_file"), pg, sqliteOnly,
                             [&](const char* backEnd, Db& db) { run(backEnd, db, rows, rounds, folder); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "debit_file: %s\n", qPrintable(e.message()));
        return 1;
    }
    setProgramFolder(QString());
    return 0;
}
