#pragma once
// Pictures of windows as the tests drew them: every grab must give a picture, and with
// RAVIK_SCREENSHOTS set it is kept in that folder to be looked at (run under xvfb-run with
// QT_QPA_PLATFORM=xcb to see a window as a clerk would).
#include <QString>

class QWidget;

namespace ravik::test {

// Grabs the widget as it is now and keeps the picture under `file` (e.g. "TForm13.png").
void keepScreenshot(QWidget& w, const QString& file);

} // namespace ravik::test
