#include "tests/simulation/simulation.h"

#include "collection/debit_files.h"
#include "collection/sent_files.h"
#include "core/platform/program_folder.h"
#include "core/util/user_error.h"
#include "tests/simulation/kill_points.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ravik;

namespace {

// The short run CI takes unless the command line asks for another: a few weeks across two
// month-ends. `test_simulation --days 250 --seed 7` runs a year; `--without a,b` leaves
// operations out of the mix; `--customers n` per department.
sim::Options optionsFromCommandLine()
{
    sim::Options o;
    o.seed = 20260520;
    o.days = 32;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--days")
            o.days = args[i + 1].toInt();
        else if (args[i] == "--seed")
            o.seed = args[i + 1].toULongLong();
        else if (args[i] == "--customers")
            o.customersPerDepartment = args[i + 1].toInt();
        else if (args[i] == "--steps")
            o.stepsPerDay = args[i + 1].toInt();
        else if (args[i] == "--without") {
            o.without.clear();
            for (const QString& name : args[i + 1].split(',', Qt::SkipEmptyParts))
                o.without.insert(name);
        }
    }
    return o;
}

class SimulationTest : public test::DbTest {};

} // namespace

// Guards against money that slips when time or another station comes between two steps: a
// month-end between a payment and its cancellation, a reading over a row paid since its list was
// loaded, two branches of one bank writing one file, an old return posted after a re-send.
TEST_P(SimulationTest, MoneyNumbersAndFilesHoldAcrossMonths)
{
    test::ScopedProgramFolder folder;
    const QDir templates(qEnvironmentVariable("RAVIK_TEMPLATES"));
    QDir(folder.path()).mkpath("dbf");
    ASSERT_TRUE(QFile::copy(templates.filePath("dbf/JH.TXT"), folder.file("dbf/JH.TXT")));
    const sim::Options options = optionsFromCommandLine();
    sim::Simulation simulation(*testDb_, folder.path(), options);
    const QString failure = simulation.run();
    std::printf("%s\n", qPrintable(simulation.tallyTable()));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    if (qEnvironmentVariableIsSet("RAVIK_SIM_STEPS"))
        for (const QString& s : simulation.steps())
            std::printf("%s\n", qPrintable(s));
}

RAVIK_DB_TEST_SUITE(SimulationTest);

// A child station of the simulation: runs the one operation it was started for and ends, or is
// ended at its kill point. Passed over in any other run.
TEST(SimulationChild, RunsOneOperation)
{
    const QStringList op = qEnvironmentVariable("RAVIK_SIM_CHILD").split('|');
    if (op.size() < 3)
        GTEST_SKIP() << "run by the simulation only";
    const QStringList c = qEnvironmentVariable("RAVIK_SIM_CHILD_DB").split('|');
    ConnectionSettings settings;
    settings.backend = c.value(0) == "pg" ? Backend::Postgres : Backend::Sqlite;
    settings.sqliteFile = c.value(1);
    settings.host = c.value(2);
    settings.port = c.value(3).toInt();
    settings.user = c.value(4);
    settings.database = c.value(5);
    settings.createSqliteWhenMissing = false;
    setProgramFolder(qEnvironmentVariable("RAVIK_SIM_CHILD_FOLDER"));
    SetThisStationName(qEnvironmentVariable("RAVIK_SIM_CHILD_STATION"));
    const QDate day = QDate::fromString(op[1], Qt::ISODate);
    test::ScopedClock clock(QDateTime(day, QTime(12, 0)));
    Db db(settings);
    std::printf("outcome: %s\n", qPrintable(sim::runChildOperation(db, op)));
    std::fflush(stdout);
}
