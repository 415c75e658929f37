// make_dataset N [--seed S] [--sqlite FILE | --pg "host=... port=... user=... dbname=..."]
// Fills a database with N synthetic customers (see dataset.h) and prints how long it took.
// The schema is created first when the target is empty; a PostgreSQL database that does not
// exist is created. The PostgreSQL password comes from PGPASSWORD, never the command line.
#include "bench/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

using namespace ravik;

namespace {

// Turns the command line into a dataset plan and a connection target, makes sure the target holds
// the schema, then has bench::makeDataset fill it and reports the timing. Arguments are checked
// before a database is touched. For PostgreSQL a separate connection first creates the target
// database if it is absent, because the target cannot be opened until it exists. Bad arguments end
// with status 2, a DbError with 1 and success with 0.
int usage()
{
    std::fprintf(stderr,
                 "usage: make_dataset N [--seed S] [--sqlite FILE | --pg \"host=... port=... user=... dbname=...\"]\n");
    return 2;
}

ConnectionSettings postgresTarget(const QString& keywords)
{
    return ConnectionSettings::postgresFromKeywords(keywords, QStringLiteral("ravik_bench"));
}

// The name is pasted into the create database statement, where an identifier cannot be bound as a
// parameter. The pattern is a letter or underscore plus up to 62 more characters, 63 in all,
// PostgreSQL's usual identifier limit.
bool validDatabaseName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// The table sf stands for the whole schema: when it is present, main creates nothing. Counting
// gives 0 instead of an empty result when it is absent.
bool hasSchema(Db& db)
{
    const QString sql = db.backend() == Backend::Sqlite
                            ? QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'sf'")
                            : QStringLiteral("select count(*) from information_schema.tables where table_schema ="
                                             " current_schema() and table_name = 'sf'");
    return db.scalar(sql).toInt() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    bench::DatasetPlan plan;
    bool ok = false;
    plan.customers = args[0].toInt(&ok);
    if (!ok || plan.customers < 0)
        return usage();

    ConnectionSettings target;
    target.backend = Backend::Sqlite;
    target.sqliteFile = QStringLiteral("dataset.db");
    for (int i = 1; i < args.size(); ++i) {
        // Each option takes a value, so a trailing option without one, as in "1000 --seed", is
        // refused here before args[++i] could run past the end.
        if (i + 1 >= args.size())
            return usage();
        const QString& option = args[i];
        const QString value = args[++i];
        if (option == QLatin1String("--sqlite")) {
            // Starting from fresh settings drops whatever an earlier --pg set; the last target
            // named wins.
            target = ConnectionSettings();
            target.backend = Backend::Sqlite;
            target.sqliteFile = QFileInfo(value).absoluteFilePath();
        } else if (option == QLatin1String("--pg")) {
            target = postgresTarget(value);
        } else if (option == QLatin1String("--seed")) {
            plan.seed = value.toULongLong(&ok);
            if (!ok)
                return usage();
        } else {
            return usage();
        }
    }

    try {
        QElapsedTimer total;
        total.start();
        if (target.backend == Backend::Postgres) {
            if (!validDatabaseName(target.database)) {
                std::fprintf(stderr, "make_dataset: invalid database name\n");
                return 2;
            }
            // PostgreSQL creates a database only from a connection to another one, hence the same
            // server and login with the database postgres. The new database is copied from
            // template0, which permits an encoding and locale different from the server's default.
            ConnectionSettings server = target;
            server.database = QStringLiteral("postgres");
            Db admin(server);
            if (admin.scalar(QStringLiteral("select count(*) from pg_database where datname = :n"),
                             {{":n", target.database}}).toInt() == 0)
                admin.exec(QStringLiteral("create database %1 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")
                               .arg(target.database));
        }
        // Must be read before Db opens the target, since opening creates a missing file and the
        // answer would then be lost.
        const bool newFile = target.backend == Backend::Sqlite && !QFileInfo::exists(target.sqliteFile);
        Db db(target); // a missing SQLite file is created with the schema
        if (newFile) {
            std::printf("schema created\n");
        } else if (!hasSchema(db)) {
            createSchema(db);
            std::printf("schema created\n");
        }
        // Times the filling alone; total also covers connecting and creating the schema.
        QElapsedTimer timer;
        timer.start();
        const bench::DatasetStats stats = bench::makeDataset(db, plan);
        // Whole milliseconds, so a very short run can give 0; the rate is then printed as 0
        // instead of dividing by it.
        const double seconds = double(timer.elapsed()) / 1000.0;
        std::printf("inserted %d bill rows (%d unpaid, %d for the late-fee settlement) into %s in %.3f s"
                    " (%.0f rows/s); %.3f s in all\n",
                    stats.rows, stats.unpaid, stats.overdueLateFee,
                    target.backend == Backend::Sqlite ? qPrintable(target.sqliteFile)
                                                      : qPrintable(QStringLiteral("PostgreSQL database ") + target.database),
                    seconds, seconds > 0 ? stats.rows / seconds : 0.0, double(total.elapsed()) / 1000.0);
    } catch (const DbError& e) {
        std::fprintf(stderr, "make_dataset: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
