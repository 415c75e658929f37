// ravik: the main program of the water-supply MIS.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("自来水MIS系统"));
    QLabel splash(QStringLiteral("营业收费管理系统\n自来水行业MIS"));
    splash.setWindowTitle(QStringLiteral("欢迎"));
    splash.show();
    QTimer::singleShot(1500, &app, &QApplication::quit);
    return app.exec();
}
