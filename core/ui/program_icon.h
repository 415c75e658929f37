#pragma once
// The program's own picture, drawn rather than shipped: a drop of water above two waves. The
// splash window shows it, and as the application's icon every window takes it (the title bar,
// the task bar and the window switcher), child windows included.
#include <QIcon>
#include <QPixmap>

namespace ravik {

QPixmap waterPicture(int size = 120);
QIcon programIcon();

} // namespace ravik
