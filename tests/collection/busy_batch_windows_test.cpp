// The month-end, debit-file and bookkeeping windows keep their picture while they run: the event
// loop runs during the work, for window events only. A run that fails part way leaves every
// table (and the bank file's folder) as it was.
#include "collection/windows/debit_file_window.h"
#include "collection/windows/collection_bookkeeping_window.h"
#include "core/month_end/month_end.h"
#include "core/month_end/month_end_window.h"
#include "core/report/print_capture.h"
#include "core/ui/bill_row_changes.h"
#include "core/ui/busy_work.h"
#include "tests/collection/support.h"
#include "tests/support/click_probe.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <memory>

namespace ravik::test {
namespace {

class BusyBatchWindowsTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        BusyWork::setInterval(0);
        db().exec("delete from sf");
        db().exec("update base set mt='5' where sm='滞纳金率'");
        insertRow(db(), "BANKCODE", {{"CODE", "301"}, {"BANKNAME", "邮政储蓄银行"}, {"ZRYH", "100"}, {"SM", "银行划款"}});
        // Three collection rows and three debit rows, one key apart: the carry takes each in a
        // stretch of its own. Each still owes after the carry, for the windows after it.
        for (int i = 1; i <= 3; ++i)
            billRow(db(), QString("10000%1").arg(i), QString("6222-0%1").arg(i), "110", 3, 10.0 * i, 0,
                    {{"BYSF", 10.0 * i}, {"SSSL", 5.0}, {"SFDJ", 2.0}});
        for (int i = 4; i <= 6; ++i)
            billRow(db(), QString("10000%1").arg(i), QString("6222000%1").arg(i), "301", 1, 10.0 * i, 0,
                    {{"BYSF", 10.0 * i}, {"SSSL", 5.0}, {"SFDJ", 2.0}, {"CBBZ", 3}});
    }
    void TearDown() override
    {
        BusyWork::setInterval(100);
        DbTest::TearDown();
    }
    QStringList tables(const QStringList& names)
    {
        QStringList out;
        for (const QString& t : names)
            out << t << rows(db(), "select * from " + t + " order by rid");
        return out;
    }

    FileFolders files;
    ScopedClock clock_{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    report::ScopedPrintCapture capture_;
};

RAVIK_DB_TEST_SUITE(BusyBatchWindowsTest);

// Guards against a long run freezing its window (no event handled until it ends), against a
// timer's job starting in the middle of it, against the window closing under it, and against a
// failure part way keeping what was done before it; a close refused during month-end gets a word. Each window runs twice: refused at its last
// row, then through.
TEST_P(BusyBatchWindowsTest, WindowsHandleWindowEventsWhileTheyRunAndAFailureChangesNothing)
{
    ScopedAppContext app(settings());
    const struct {
        const char* window;
        std::function<QDialog*()> open;
        const char* button;
        const char* refusedRow;   // the meter of the last row the run writes, refused here
        const char* refusedTable;
        const char* refusedEvent;
        QStringList tables;       // as they were after a refused run
        QString done;             // the closing message of a run that went through, if it has one
        QString closeRefused = {}; // what the window says when the close is refused
    } cases[] = {
        {"TForm38", [] { return new TForm38; }, "TeThemeButton1", "100006", "dak2", "insert", {"sf", "dak2", "base"},
         month_end_text::kDone, "正在结转，请稍候"},
        {"TForm20",
         [] {
             auto* w = new TForm20;
             w->findChild<QComboBox*>("ComboBox1")->setCurrentText("邮政储蓄银行");
             return w;
         },
         "TeThemeButton5", "100006", "sf", "update", {"sf"}, {}},
        {"TForm94", [] { return new TForm94; }, "TeThemeButton1", "100003", "tsda3", "insert", {"sf", "wyda3", "tsda3", "BMJL", "base"},
         "做账成功！"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const QString refused = QString("20000%1").arg(++round); // a name no earlier refusal knows
        db().exec("update sf set SBBH = :r where SBBH = :m", {{":r", refused}, {":m", c.refusedRow}});
        refuseWrites(db(), c.refusedTable, c.refusedEvent, "new.SBBH = '" + refused + "'");
        for (const bool refusing : {true, false}) {
            SCOPED_TRACE(refusing ? "refused" : "through");
            const QStringList before = tables(c.tables);
            const QStringList filesBefore = QDir(files.file("txt")).entryList(QDir::Files);
            ScopedPrompter prompter;
            prompter->answer({true, true});
            prompter->defaultAnswer = false; // no disk, no print
            std::unique_ptr<QDialog> w(c.open());
            w->show();
            QCoreApplication::processEvents();
            auto* button = w->findChild<QPushButton*>(c.button);
            ASSERT_TRUE(button);
            QList<int> gauge;
            QObject::connect(w->findChild<QProgressBar*>("Gauge1"), &QProgressBar::valueChanged, [&](int v) { gauge << v; });

            int announced = 0;
            const QMetaObject::Connection heard
                = QObject::connect(&BillRowChanges::instance(), &BillRowChanges::changed, [&] { ++announced; });
            Probe probe;
            bool timerFiredDuringClick = false;
            QTimer timer; // a timer proper: a zero single shot would be a posted call
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &probe, [&] { timerFiredDuringClick = !probe.clickReturned; });
            timer.start(0);
            QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
            QCoreApplication::postEvent(w.get(), new QCloseEvent);
            button->click();
            probe.clickReturned = true;
            QObject::disconnect(heard);
            // The month-end tells the open lists of its change, once, and only when it went through.
            EXPECT_EQ(announced, QString(c.window) == "TForm38" && !refusing ? 1 : 0);

            EXPECT_TRUE(probe.deliveredDuringClick);
            EXPECT_FALSE(timerFiredDuringClick);
            EXPECT_FALSE(gauge.isEmpty());
            // A close refused in the middle of month-end is answered at once, without a box that waits.
            EXPECT_EQ(prompter->notices, c.closeRefused.isEmpty() ? QStringList() : QStringList{c.closeRefused});
            if (refusing) {
                EXPECT_TRUE(w->isVisible());
                EXPECT_TRUE(prompter->shown.back().text.contains("refused")) << prompter->shown.back().text.toStdString();
                EXPECT_EQ(tables(c.tables), before);
                EXPECT_EQ(QDir(files.file("txt")).entryList(QDir::Files), filesBefore);
                // The next run goes through.
                db().exec("update sf set SBBH = :m where SBBH = :r", {{":r", refused}, {":m", c.refusedRow}});
            } else {
                if (!c.done.isEmpty()) {
                    EXPECT_TRUE(prompter->texts().contains(c.done)) << prompter->texts().join(" / ").toStdString();
                }
                EXPECT_NE(tables(c.tables), before);
            }
        }
    }
}

} // namespace
} // namespace ravik::test
