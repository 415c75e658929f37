#pragma once
// The one registration point between the main window and the windows of every subsystem:
// a window is registered under its class name ("TForm3") and the main window creates it by
// that name. A name not registered yet opens nothing.
#include <QString>
#include <functional>

class QWidget;

namespace ravik {

using WindowFactory = std::function<QWidget*(QWidget* parent)>;

void registerWindow(const QString& className, WindowFactory factory);
// nullptr when nothing is registered under the name.
QWidget* createRegisteredWindow(const QString& className, QWidget* parent);
bool isWindowRegistered(const QString& className);

} // namespace ravik
