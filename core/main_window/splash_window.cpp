/*
 * Builds the start-up window as a frameless panel that stays on top, with a picture above two
 * lines of text, centred on its screen. All the work is done in the constructor; showing and
 * deleting the window is left to the caller.
 */
#include "core/main_window/splash_window.h"

#include "core/ui/program_icon.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace ravik {

Tbeg1::Tbeg1(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Tbeg1"));
    setWindowTitle(QStringLiteral("欢迎"));
    setAutoFillBackground(true);
    // The labels inherit this palette, so setting it on the window also makes their text white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 84, 147));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* title = new QLabel(QStringLiteral("营业收费管理系统"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 14);
    big.setBold(true);
    title->setFont(big);
    auto* line = new QLabel(QStringLiteral("自来水行业MIS"), this);
    line->setObjectName(QStringLiteral("Label2"));
    QFont mid = line->font();
    mid.setPointSize(mid.pointSize() + 4);
    line->setFont(mid);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(waterPicture());
    for (QLabel* l : {picture, title, line})
        l->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(picture);
    layout->addWidget(title);
    layout->addWidget(line);
    layout->addStretch();
    resize(460, 340);
    // The size must be set before this, because rect() supplies half the width and height to
    // subtract.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace ravik
