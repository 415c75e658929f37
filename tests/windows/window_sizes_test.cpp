// Every window the program registers, opened as the main window opens it on a 1366×768 screen.
#include "app/window_registration.h"
#include "core/main_window/main_window.h"
#include "core/report/report.h"
#include "core/report/report_designer.h"
#include "core/ui/window_registry.h"
#include "tests/support/screenshots.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/workstation.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace ravik::test {
namespace {

// The screen the clerks have, less a taskbar (40) and a window title bar (30): what a window's
// client area may take and still show all of its controls.
constexpr int kScreenWidth = 1366;
constexpr int kClientHeight = 768 - 40 - 30;

const QByteArray kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
<TfrxReportTitle Name="T" Height="60" Top="0" Width="700"><TfrxMemoView Name="Memo1" Left="0" Top="0" Width="300" Height="20" Text="x"/></TfrxReportTitle>
</TfrxReportPage></TfrxReport>)";

QSize effectiveMinimum(QWidget* w)
{
    return w->minimumSize().expandedTo(w->layout() ? w->minimumSizeHint() : QSize());
}

// Guards against a window opening taller or wider than the screen (the report designer opened
// 1280×860 with its lower part off-screen), and against one whose controls cannot be squeezed
// onto it: the size a window opens at and the least its layout takes both fit 1366×768.
TEST(WindowSizesTest, EveryRegisteredWindowFitsTheScreen)
{
    ScopedProgramFolder folder;
    ScopedClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedPrompter prompter;
    prompter->defaultAnswer = false;
    TestDatabase sqlite(Backend::Sqlite);
    setUpWorkstation(folder, sqlite);
    registerAllWindows();
    auto main = loggedInMainWindow(folder, QString(40, QLatin1Char('1')));

    // A window that asks something of its own as it opens is answered with Cancel.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    closer.start(50);

    // A window of the main window's area (not a dialog) is shown maximised in it: its least size
    // must fit that area with the main window filling the screen.
    main->showNormal();
    main->resize(kScreenWidth, kClientHeight);
    QCoreApplication::processEvents();
    auto* area = main->findChild<QMdiArea*>();
    ASSERT_TRUE(area);
    const QSize areaSize = area->viewport()->size();

    QStringList names = registeredWindowNames();
    ASSERT_GT(names.size(), 60);
    names << "ReportDesigner"; // opened by the designer launcher's buttons
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QPointer<QWidget> w = name == "ReportDesigner" ? new ReportDesigner(Report::fromXml(kTemplate, "发票"))
                                                      : createRegisteredWindow(name, nullptr);
        if (!w)
            continue; // it said why it could not open (a file, a device missing here)
        w->show();
        QCoreApplication::processEvents();
        if (!w)
            continue;
        const QSize opened = w->frameGeometry().size();
        const QSize least = effectiveMinimum(w);
        EXPECT_LE(opened.width(), kScreenWidth) << opened.width() << "x" << opened.height();
        EXPECT_LE(opened.height(), kClientHeight) << opened.width() << "x" << opened.height();
        EXPECT_LE(least.width(), kScreenWidth) << "least " << least.width() << "x" << least.height();
        EXPECT_LE(least.height(), kClientHeight) << "least " << least.width() << "x" << least.height();
        if (!qobject_cast<QDialog*>(w)) {
            EXPECT_LE(least.width(), areaSize.width()) << "least " << least.width() << " in the area's " << areaSize.width();
            EXPECT_LE(least.height(), areaSize.height()) << "least " << least.height() << " in the area's " << areaSize.height();
        }
        keepScreenshot(*w, "sizes_" + name + ".png");
        delete w.data();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace ravik::test
