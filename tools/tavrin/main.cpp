// tavrin: edits the database lines of ryxo.ini beside it and creates the database, without
// starting the main program.
#include "core/setup/database_registration_window.h"

#include "core/ui/chinese_ui.h"
#include "core/ui/program_icon.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ravik::installChineseUi(app);
    app.setWindowIcon(ravik::programIcon()); // every window, child windows included
    ravik::TREGSQL form;
    form.show(); // modeless, as the main window; the program ends when it closes
    return app.exec();
}
