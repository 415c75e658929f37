// ravik: the main program of the water-supply MIS.
#include "app/window_registration.h"
#include "core/main_window/startup.h"
#include "core/ui/chinese_ui.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ravik::installChineseUi(app);
    ravik::registerAllWindows();
    return ravik::runMainProgram();
}
