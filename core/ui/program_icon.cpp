#include "core/ui/program_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ravik {

QPixmap waterPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 120.0, size / 120.0); // drawn on a 120-point square
    QPainterPath drop;
    drop.moveTo(60, 8);
    drop.cubicTo(60, 8, 24, 52, 24, 70);
    drop.arcTo(QRectF(24, 38, 72, 64), 180, 180);
    drop.cubicTo(96, 52, 60, 8, 60, 8);
    QLinearGradient fill(0, 8, 0, 102);
    fill.setColorAt(0, QColor(170, 220, 255));
    fill.setColorAt(1, QColor(40, 140, 220));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(fill);
    p.drawPath(drop);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 230, 255), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y : {108, 116}) {
        QPainterPath wave;
        wave.moveTo(8, y);
        for (int x = 8; x < 112; x += 26) {
            wave.quadTo(x + 6.5, y - 4, x + 13, y);
            wave.quadTo(x + 19.5, y + 4, x + 26, y);
        }
        p.drawPath(wave);
    }
    return pm;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(waterPicture(size));
    return icon;
}

} // namespace ravik
