#pragma once
// What the backup window of the main program and the tray backup program share: the folder and
// time boxes, the 50-second timer, and one message box at a time.
#include <QString>

class QLineEdit;
class QObject;
class QPushButton;
class QTimer;
class QWidget;

namespace ravik {

// "DirectoryEdit1" holding `folder`; the default backup folder is made at once, so that a
// backup into it either works or says why it cannot be made.
QLineEdit* backupFolderEdit(const QString& folder, QWidget* parent);
// "..." beside the folder box: picks another folder for it.
void browseForBackupFolder(QPushButton* button, QLineEdit* folder, QWidget* window);
// A backup time box ("MaskEdit1", "MaskEdit2"): hh:mm:ss.
QLineEdit* backupTimeEdit(const char* objectName, const QString& time, QWidget* parent);
// "Timer1": a tick every 50 seconds, started by the window.
QTimer* backupTimer(QObject* parent);
// Shows the message unless one is open already: a timer tick never opens a second box.
void reportOnce(bool& reporting, const QString& text, QWidget* window);

} // namespace ravik
