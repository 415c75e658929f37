#include "core/platform/process_killer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ravik;

// Names given with the Windows suffix must still find the running program, and a name must
// never catch a program that merely contains it.
TEST(ProcessKiller, MatchesBaseNameOrPathIgnoringCaseAndExeSuffix)
{
    struct Case {
        const char* executable;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"/opt/ravik/ravik", "ravik.EXE", true},
        {"/opt/ravik/RAVIK", "ravik.exe", true},
        {"/opt/ravik/ravik.exe", "RAVIK", true},
        {"/opt/ravik/ravik", "ravik", true},
        {"/opt/Ravik/Ravik", "/opt/ravik/RAVIK.EXE", true},
        {"/opt/ravik/ravik2", "ravik.EXE", false},
        {"/opt/ravik/myravik", "ravik.EXE", false},
        {"/opt/ravik/tavrin", "ravik.EXE", false},
        {"/opt/ravik/ravik", "/other/ravik.EXE", false},
        {"/opt/ravik/ravik", "", false},
        {"", "ravik.EXE", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(executableMatches(QString::fromUtf8(c.executable), QString::fromUtf8(c.name)), c.matches)
            << c.executable << " / " << c.name;
}

namespace {

// A copy of sleep under a name no other process has.
struct Dummy {
    Dummy(const QString& folder, const QString& name)
        : path(folder + '/' + name)
    {
        QFile::copy("/bin/sleep", path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.start(path, {"300"});
        process.waitForStarted(5000);
    }
    ~Dummy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool ended(int ms) { return process.state() == QProcess::NotRunning || process.waitForFinished(ms); }
    QString path;
    QProcess process;
};

} // namespace

// Stopping the main program by name ends exactly the processes of that name, by base name
// ("NAME.EXE" in any case) or by full path, and leaves a program with a longer name alone.
TEST(ProcessKiller, EndsOnlyTheNamedProcesses)
{
    QTemporaryDir dir;
    const QString unique = QStringLiteral("rvkdummy%1x%2").arg(::getpid()).arg(QRandomGenerator::global()->generate());
    Dummy first(dir.path(), unique);
    Dummy bystander(dir.path(), unique + "b");
    ASSERT_EQ(first.process.state(), QProcess::Running);
    ASSERT_EQ(bystander.process.state(), QProcess::Running);

    QTemporaryDir other;
    Dummy second(other.path(), unique); // same name, another folder: both are ended

    ProcProcessKiller killer;
    EXPECT_TRUE(killer.killProcessByName(unique.toUpper() + ".EXE"));
    EXPECT_TRUE(first.ended(5000));
    EXPECT_TRUE(second.ended(5000));
    EXPECT_EQ(first.process.exitStatus(), QProcess::CrashExit); // by a signal
    EXPECT_FALSE(bystander.ended(300));

    EXPECT_TRUE(killer.killProcessByName(bystander.path.toUpper()));
    EXPECT_TRUE(bystander.ended(5000));

    EXPECT_FALSE(killer.killProcessByName(unique + ".EXE")); // nothing left to end
}
