#pragma once
// Tback "数据备份" of the tray backup program: backs ryxo and rynd1 up at two set hours of every
// day but Sunday, and ryxo at once on request; lives in the notification area.
#include "core/backup/database_backup.h"
#include "core/config/ini_values.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace ravik::corvel {

class Tback : public QDialog {
    Q_OBJECT
public:
    explicit Tback(QWidget* parent = nullptr, std::function<std::unique_ptr<DatabaseBackup>()> backupFactory = {});

    void immediateBackup(); // "即时备份"
    void timerTick();       // one tick of Timer1

    // The window has no close box: Esc does not hide it either, only "隐藏" does.
    void reject() override {}

private:
    void report(const QString& text);
    QString folderText() const;

    IniValues ini_;
    std::function<std::unique_ptr<DatabaseBackup>()> backupFactory_;
    QLineEdit* DirectoryEdit1;
    QLineEdit* MaskEdit1;
    QLineEdit* MaskEdit2;
    QCheckBox* CheckBox1;
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
    QProgressBar* Gauge1;
    QTimer* Timer1;
    QSystemTrayIcon* RxTrayIcon1;
    QMenu* PopupMenu1;
    bool reporting_ = false;
};

} // namespace ravik::corvel
