#include "core/main_window/startup.h"

#include "core/main_window/startup_state.h"
#include "core/main_window/splash_window.h"
#include "core/main_window/main_window.h"

#include <QApplication>
#include <QScreen>

namespace ravik {

int runMainProgram()
{
    setApplicationTitle(QStringLiteral("自来水MIS系统"));

    auto* splash = new Tbeg1;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    int rc = 0;
    {
        TFORM1 mainWindow(splash);
        // Anything but a confirmed login ends the program before the main window shows.
        if (mainWindow.login()) {
            mainWindow.FormCreate();
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                mainWindow.setGeometry(screen->availableGeometry()); // also without a window manager
            mainWindow.showMaximized();
            rc = QApplication::exec();
        }
    }
    delete splash;
    return rc;
}

} // namespace ravik
