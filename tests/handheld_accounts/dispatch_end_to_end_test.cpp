// Dispatch and read-back through the real libqm5100.so, bound as the program binds it, against
// the simulated terminal on a pseudo serial port.
#include "accounts/handheld_api.h"
#include "accounts/windows/handheld_windows.h"
#include "core/text/gbk.h"
#include "core/ui/record_store.h"
#include "handheld/dbase/dbf_table.h"
#include "handheld/sim/simulator.h"
#include "tests/code_tables/support.h"
#include "tests/support/click_probe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <iterator>

namespace ravik::test {
namespace {

class HandheldEndToEndTest : public DbTest {};

// The station's program folder with the terminal's exchange template, and the terminal on port 1.
void useSimulatedTerminal(ScopedAppContext& app, const ScopedProgramFolder& folder)
{
    QDir().mkpath(folder.file("dbf"));
    QFile::copy(qEnvironmentVariable("RAVIK_TEMPLATES") + "/dbf/data.dbf", folder.file("dbf/data.dbf"));
    app.ctx.ProgramFolder = folder.path();
    app.ctx.Ini.HandheldModel = "栎舟抄表机";
    app.ctx.Ini.ComPort = "1";
    app.ctx.Ini.BaudRate = "9600";
}

TEST_P(HandheldEndToEndTest, DispatchEditOnTheTerminalAndReadBack)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "the terminal side is the same for both back ends";
    const QString programDir = qEnvironmentVariable("RAVIK_PROGRAM_DIR");
    ASSERT_EQ(bindHandheldLibraries(programDir), std::nullopt);

    qmsim::Simulator sim(qmsim::TerminalKind::Esc);
    qputenv("QM5100_PORTS", QByteArray("1=") + QByteArray::fromStdString(sim.start_serial()));
    qputenv("QM5100_USB_SIM", "");

    db().exec("delete from sf");
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 2.0}, {"CBYM", "钱七"}, {"BMDM", "2"}});
    for (int i = 1; i <= 3; ++i)
        insertRecord(db(), "sf", {{"SBBH", "00000" + QString::number(i)}, {"YHMC", "户" + QString::number(i)}, {"XLBH", 2}, {"WJBH", i},
                                  {"SYXD", 100.0 * i}, {"BYXD", -1.0}, {"CBBZ", 0}, {"SKFS", 2}, {"SFDJ", 2.0}, {"BMDM", "2"}});
    ScopedProgramFolder folder;
    ScopedAppContext app(settings());
    useSimulatedTerminal(app, folder);
    ScopedPrompter prompter;
    {
        TForm88088 w;
        auto* tree = w.findChild<QTreeWidget*>("TreeView1");
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
        w.dispatch();
    }
    ASSERT_EQ(prompter->texts().last(), "派工成功！") << prompter->texts().join(' ').toStdString();

    // The reader's tour: readings typed on the terminal into its copy of the file.
    std::vector<std::uint8_t> onTerminal;
    {
        std::lock_guard lock(sim.terminal().mutex());
        onTerminal = sim.terminal().files["data.dbf"];
    }
    ASSERT_FALSE(onTerminal.empty());
    const QString edited = folder.file("edited.dbf");
    {
        std::ofstream(edited.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(onTerminal.data()), onTerminal.size());
        dbase::DbfTable t = dbase::DbfTable::open(edited.toStdString(), true);
        ASSERT_EQ(t.recordCount(), 3u);
        t.updateNumber(0, "byxd", 130);
        t.updateNumber(2, "byxd", 350);
    }
    {
        std::ifstream in(edited.toStdString(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().files["data.dbf"] = bytes;
    }
    {
        TForm9303 w;
        w.readBack();
    }
    EXPECT_EQ(prompter->texts().last(), "数据处理完毕！") << prompter->texts().join(' ').toStdString();
    QStringList state;
    for (const QVariantMap& r : readRecords(db(), "select sbbh, byxd, byys, cbbz from sf order by sbbh"))
        state << QStringList{r.value("sbbh").toString(), valueText(r.value("byxd")), valueText(r.value("byys")), valueText(r.value("cbbz"))}.join('|');
    EXPECT_EQ(state, (QStringList{"000001|130|30|3", "000002|-1|0|0", "000003|350|50|3"}));
    sim.stop();
    setHandheldApi({});
}

// Guards against a transfer interrupted by the program's own timers: the automatic shutdown fired
// while the terminal library's progress window kept the windows painted, and closed the main
// window in the middle of a dispatch. Window events go on; timers and closes wait for the end.
TEST_P(HandheldEndToEndTest, ATransferKeepsTheTimersWaitingAndEveryWindowOpen)
{
    if (GetParam() != Backend::Sqlite)
        GTEST_SKIP() << "the terminal side is the same for both back ends";
    ASSERT_EQ(bindHandheldLibraries(qEnvironmentVariable("RAVIK_PROGRAM_DIR")), std::nullopt);
    qmsim::Simulator sim(qmsim::TerminalKind::Esc);
    qputenv("QM5100_PORTS", QByteArray("1=") + QByteArray::fromStdString(sim.start_serial()));
    qputenv("QM5100_USB_SIM", "");
    db().exec("delete from sf");
    db().exec("delete from sfyuan");
    insertRecord(db(), "SFYUAN", {{"XILU", 2.0}, {"CBYM", "钱七"}, {"BMDM", "2"}});
    insertRecord(db(), "sf", {{"SBBH", "000001"}, {"YHMC", "户1"}, {"XLBH", 2}, {"WJBH", 1}, {"SYXD", 100.0}, {"BYXD", -1.0},
                              {"CBBZ", 0}, {"SKFS", 2}, {"SFDJ", 2.0}, {"BMDM", "2"}});
    ScopedProgramFolder folder;
    ScopedAppContext app(settings());
    useSimulatedTerminal(app, folder);
    ScopedPrompter prompter;
    QWidget mainWindow; // the program's main window, with its timers
    mainWindow.show();

    const struct {
        const char* transfer;
        std::function<QWidget*()> open;
        std::function<void(QWidget*)> run;
        const char* said;
    } cases[] = {
        {"dispatch", [] { return new TForm88088; },
         [](QWidget* w) {
             auto* tree = w->findChild<QTreeWidget*>("TreeView1");
             emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
             static_cast<TForm88088*>(w)->dispatch();
         },
         "派工成功！"},
        {"read-back", [] { return new TForm9303; }, [](QWidget* w) { static_cast<TForm9303*>(w)->readBack(); },
         "数据处理完毕！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transfer);
        std::unique_ptr<QWidget> w(c.open());
        w->show();
        QCoreApplication::processEvents();
        Probe probe;
        bool timerFiredDuringTransfer = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &probe, [&] { timerFiredDuringTransfer = !probe.clickReturned; });
        timer.start(0);
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
        QCoreApplication::postEvent(w.get(), new QCloseEvent);
        QMetaObject::invokeMethod(&mainWindow, &QWidget::close, Qt::QueuedConnection); // as the shutdown does
        c.run(w.get());
        probe.clickReturned = true;
        QCoreApplication::processEvents();

        EXPECT_EQ(prompter->texts().last(), QString::fromUtf8(c.said)) << prompter->texts().join(' ').toStdString();
        EXPECT_TRUE(probe.deliveredDuringClick);
        EXPECT_FALSE(timerFiredDuringTransfer);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(mainWindow.isVisible());
    }
    sim.stop();
    setHandheldApi({});
}

RAVIK_DB_TEST_SUITE(HandheldEndToEndTest);

} // namespace
} // namespace ravik::test
