// ravik: the main program of the water-supply MIS.
#include "accounts/handheld_api.h"
#include "app/window_registration.h"
#include "core/main_window/startup.h"
#include "core/ui/chinese_ui.h"
#include "core/ui/program_icon.h"
#include "core/ui/prompter.h"
#include "core/platform/time_zone.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    ravik::readTimeZoneOnce(); // before any thread starts
    QApplication app(argc, argv);
    ravik::installChineseUi(app);
    app.setWindowIcon(ravik::programIcon()); // every window, child windows included
    // The terminal libraries are bound when the program loads; without them it does not start.
    if (const auto missing = ravik::bindHandheldLibraries(QCoreApplication::applicationDirPath())) {
        ravik::warn(*missing);
        return 1;
    }
    ravik::registerAllWindows();
    return ravik::runMainProgram();
}
