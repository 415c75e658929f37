// A workstation that writes a debit file or the unit-payment day file and stops for good between
// the commit of its marks and the file's rename, as a program ended there would: it prints
// "committed" and waits to be killed. What to run comes from the environment:
//   RAVIK_CHILD_JOB     "debit" (postal file of bank 301, department 2), "ccb" (construction
//                       bank 110, department 2, one record a file) or "unit"
//   RAVIK_CHILD_STATION the workstation's name (empty: the host name)
//   RAVIK_CHILD_FOLDER  the program folder
//   RAVIK_CHILD_SQLITE  the SQLite file, or RAVIK_CHILD_PG_HOST, _PORT, _USER, _DB for PostgreSQL
#include "collection/debit_files.h"
#include "collection/unit_payment_disk.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "collection/sent_files.h"
#include "core/platform/program_folder.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

using namespace ravik;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto env = [](const char* name) { return qEnvironmentVariable(name); };
    setProgramFolder(env("RAVIK_CHILD_FOLDER"));
    SetThisStationName(env("RAVIK_CHILD_STATION"));
    Clock::install(std::make_unique<FixedClock>(QDateTime(QDate(2015, 9, 5), QTime(10, 0))));
    ConnectionSettings settings;
    if (!env("RAVIK_CHILD_SQLITE").isEmpty()) {
        settings.sqliteFile = env("RAVIK_CHILD_SQLITE");
        settings.createSqliteWhenMissing = false;
    } else {
        settings.backend = Backend::Postgres;
        settings.host = env("RAVIK_CHILD_PG_HOST");
        settings.port = env("RAVIK_CHILD_PG_PORT").toInt();
        settings.user = env("RAVIK_CHILD_PG_USER");
        settings.database = env("RAVIK_CHILD_PG_DB");
    }
    const auto stop = [] {
        std::puts("committed");
        std::fflush(stdout);
        for (;;)
            pause();
    };
    try {
        Db db(settings);
        if (env("RAVIK_CHILD_JOB") == QLatin1String("unit")) {
            UnitPaymentRun run{QStringLiteral("2"), QStringLiteral("op"), QDate(2015, 9, 5), QDateTime(QDate(2015, 9, 5), QTime(10, 0))};
            run.committed = stop;
            SettleUnitPayments(db, run);
        } else if (env("RAVIK_CHILD_JOB") == QLatin1String("ccb")) {
            DebitFileRequest r;
            r.format = DebitFormat::Ccb;
            r.selection = {QStringLiteral("2"), QStringLiteral("110"), false};
            r.bankName = QStringLiteral("中国建设银行");
            r.sendCount = QStringLiteral("2");
            r.perFile = QStringLiteral("1");
            r.today = QDate(2015, 9, 5);
            r.committed = stop;
            WriteDebitFile(db, r);
        } else {
            DebitFileRequest r;
            r.format = DebitFormat::Postal;
            r.selection = {QStringLiteral("2"), QStringLiteral("301"), false};
            r.bankName = QStringLiteral("邮政储蓄银行");
            r.today = QDate(2015, 9, 5);
            r.committed = stop;
            WriteDebitFile(db, r);
        }
    } catch (const UserError& e) {
        std::printf("failed: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    std::puts("finished");
    return 0;
}
