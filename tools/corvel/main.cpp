// corvel: the tray backup program.
#include "tools/corvel/corvel_window.h"

#include "core/ui/chinese_ui.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ravik::installChineseUi(app);
    app.setQuitOnLastWindowClosed(false); // hiding the window leaves the program in the tray
    ravik::corvel::Tback window;
    window.show();
    return app.exec();
}
