// The library as ravik loads it: qmcall binds downfile and upload by name from libqm5100.so and
// calls them against the simulated terminal, with "data.dbf" relative to the current directory.
#include "handheld/sim/simulator.h"
#include "tests/support/byte_files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using ravik::test::slurp;

QString call(const QString& dir, const QString& ports, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM5100_PORTS", ports);
    env.insert("QM5100_USB_SIM", "");
    p.setProcessEnvironment(env);
    p.start(QM_QMCALL_PATH, QStringList{QM_LIBRARY_PATH} + args);
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

TEST(Qmcall, DownfileAndUploadThroughTheSharedLibrary)
{
    QTemporaryDir dir;
    qmsim::Simulator sim(qmsim::TerminalKind::Esc);
    const QString ports = "1=" + QString::fromStdString(sim.start_serial());
    const std::string table = std::string("\x03\x7e\x0c\x11\x02\0\0\0\x41\0\x09\0", 12) + std::string(20, '\0') +
                              std::string("A\0\0\0\0\0\0\0\0\0\0C\0\0\0\0\x08", 17) + std::string(15, '\0') + "\r" +
                              " record-0 record-1\x1A";
    std::ofstream(dir.filePath("data.dbf").toStdString(), std::ios::binary) << table;

    EXPECT_EQ(call(dir.path(), ports, {"downfile", "1", "data.dbf"}), "1\n");
    {
        std::lock_guard lock(sim.terminal().mutex());
        const auto& stored = sim.terminal().files["data.dbf"];
        EXPECT_EQ(std::string(stored.begin(), stored.end()), table);
    }
    QFile::remove(dir.filePath("data.dbf"));
    EXPECT_EQ(call(dir.path(), ports, {"upload", "1", "data.dbf", "0", "0", "4096", "0", "1"}), "1\n");
    EXPECT_EQ(slurp(dir.filePath("data.dbf").toStdString()), table);
    sim.stop();
}

}  // namespace
