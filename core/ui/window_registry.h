#pragma once
// The one registration point between the main window and the windows of every subsystem:
// a window is registered under its class name ("TForm3") and the main window creates it by
// that name. A name not registered yet opens nothing.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace ravik {

using WindowFactory = std::function<QWidget*(QWidget* parent)>;

void registerWindow(const QString& className, WindowFactory factory);
// nullptr when nothing is registered under the name.
QWidget* createRegisteredWindow(const QString& className, QWidget* parent);
bool isWindowRegistered(const QString& className);
// Every name registered, sorted.
QStringList registeredWindowNames();
// Opens a registered window as a modal child of parent and waits until it closes; false when
// nothing is registered under the name.
bool openRegisteredModal(const QString& className, QWidget* parent);
// The customer history window (TForm18) of one meter, modal.
void openMeterHistory(const QString& meterNo, QWidget* parent);

} // namespace ravik
