/*
 * Draws a water-drop picture in memory and builds the frameless start-up window around it. The
 * constructor sets the colours first, then creates the picture and two text labels, stacks them in
 * a centred column, and finally sizes and places the window. The picture is painted in code, so no
 * image file has to be found at start.
 */
#include "core/main_window/tbeg1.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace ravik {

namespace {

// Our own picture, drawn rather than shipped: a drop of water above two waves.
QPixmap waterPicture()
{
    QPixmap pm(120, 120);
    // A new pixmap has undefined content, so it is cleared before painting; the blue window then
    // shows around the drop.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath drop;
    drop.moveTo(60, 8);
    drop.cubicTo(60, 8, 24, 52, 24, 70);
    // The arc starts at the left point (24, 70) and runs through the bottom at y = 102 to (96,
    // 70), where the second curve climbs back to the tip.
    drop.arcTo(QRectF(24, 38, 72, 64), 180, 180);
    drop.cubicTo(96, 52, 60, 8, 60, 8);
    QLinearGradient fill(0, 8, 0, 102);
    fill.setColorAt(0, QColor(170, 220, 255));
    fill.setColorAt(1, QColor(40, 140, 220));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(fill);
    p.drawPath(drop);
    // Without this the open wave paths would be filled as well.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 230, 255), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {108, 116}) {
        QPainterPath wave;
        wave.moveTo(8, y);
        // Four steps of 26 start at x = 8, 34, 60 and 86 and end at 112, leaving a margin of 8 on
        // both sides. Each step is one crest and one trough.
        for (int x = 8; x < 112; x += 26) {
            wave.quadTo(x + 6.5, y - 4, x + 13, y);
            wave.quadTo(x + 19.5, y + 4, x + 26, y);
        }
        p.drawPath(wave);
    }
    return pm;
}

} // namespace

Tbeg1::Tbeg1(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Tbeg1"));
    setWindowTitle(QStringLiteral("欢迎"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0, 84, 147));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* title = new QLabel(QStringLiteral("营业收费管理系统"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    // Sizes are relative to the default font, so a 9 point default gives a 23 point title.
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
    // On a 1920 x 1040 work area the centre (959, 519) minus (229, 169) puts the corner at (730,
    // 350). Without a screen the position is left alone.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

} // namespace ravik
