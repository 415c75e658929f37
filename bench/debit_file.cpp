// debit_file [--rows N] [--sqlite-only] [--pg "host=... port=... user=..."]
// Times WriteDebitFile (the postal format) on N waiting bill rows of one bank (default 100000)
// on SQLite and, when a server is named (--pg, or RAVIK_TEST_PG), on PostgreSQL, beside the
// floor: one select of the same rows written as plain lines to a file, and one set-based UPDATE
// marking them, committed.
#include "bench/back_ends.h"
#include "bench/options.h"
#include "bench/dataset.h"
#include "collection/debit_files.h"
#include "core/platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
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

double floorRun(Db& db, const QString& path)
{
    QElapsedTimer t;
    t.start();
    Transaction tx(db);
    QSqlQuery q = db.query(QStringLiteral("select XLBH, SBBH, YHZH, KHQC, SSJE from sf where %1 order by YHZH").arg(QLatin1String(kWaiting)));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("cannot write ") + path);
    while (q.next())
        f.write(q.value(0).toByteArray() + q.value(1).toByteArray() + ' ' + q.value(2).toByteArray()
                + q.value(3).toString().toUtf8() + q.value(4).toByteArray() + "\r\n");
    f.close();
    db.exec(QStringLiteral("update sf set SFBZ=6 where %1").arg(QLatin1String(kWaiting)));
    tx.commit();
    return double(t.nsecsElapsed()) / 1e9;
}

void run(const char* name, Db& db, int rows, const QString& folder)
{
    std::printf("%s\n", name);
    prepare(db, rows);
    std::vector<double> floor, write;
    for (int rep = 0; rep < 3; ++rep) {
        floor.push_back(floorRun(db, folder + QStringLiteral("floor.txt")));
        db.exec(QStringLiteral("update sf set SFBZ=0 where SFBZ=6"));
        DebitFileRequest r;
        r.format = DebitFormat::Postal;
        r.selection = {QStringLiteral("2"), QStringLiteral("301"), false};
        r.bankName = QStringLiteral("邮政储蓄银行");
        r.today = QDate(2016, 5, 20);
        QElapsedTimer t;
        t.start();
        const QList<WrittenDebitFile> files = WriteDebitFile(db, r);
        write.push_back(double(t.nsecsElapsed()) / 1e9);
        if (files.first().count != rows)
            throw DbError(QStringLiteral("the file holds %1 records").arg(files.first().count));
        db.exec(QStringLiteral("update sf set SFBZ=0 where SFBZ=6"));
    }
    const double f = *std::min_element(floor.begin(), floor.end());
    const double w = *std::min_element(write.begin(), write.end());
    std::printf("  WriteDebitFile %.3f s, select + plain lines + set-based UPDATE (floor) %.3f s, ratio %.2f (best of 3)\n",
                w, f, w / f);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 100000;
    bool sqliteOnly = false;
    QString pg;
    bench::BenchArgs("debit_file").number("--rows", rows).backEnds(pg, sqliteOnly).parse(app.arguments().mid(1));
    QTemporaryDir program;
    setProgramFolder(program.path());
    QDir(program.path()).mkpath(QStringLiteral("txt"));
    QDir(program.path()).mkpath(QStringLiteral("dbf"));
    QFile(program.filePath(QStringLiteral("dbf/JH.TXT"))).open(QIODevice::WriteOnly);
    const QString folder = program.path() + QLatin1Char('/');
    try {
        bench::onEachBackEnd(QStringLiteral("debit_file"), pg, sqliteOnly, [&](const char* backEnd, Db& db) { run(backEnd, db, rows, folder); });
    } catch (const UserError& e) {
        std::fprintf(stderr, "debit_file: %s\n", qPrintable(e.message()));
        return 1;
    }
    setProgramFolder(QString());
    return 0;
}
