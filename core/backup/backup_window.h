#pragma once
// Tback "数据备份": backs the current database up at once or at two set hours of the day.
#include "core/backup/database_backup.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace ravik {

class Tback : public QDialog {
    Q_OBJECT
public:
    // backupFactory makes the backup for each run (tests hand in a fake); by default the
    // connection of the login state.
    explicit Tback(QWidget* parent = nullptr,
                   std::function<std::unique_ptr<DatabaseBackup>()> backupFactory = {});

    void immediateBackup(); // "即时备份"
    void timerTick();       // one tick of Timer1

private:
    void updateTimer();
    QString folderText() const;
    void report(const QString& text);

    std::function<std::unique_ptr<DatabaseBackup>()> backupFactory_;
    QLineEdit* DirectoryEdit1;
    QPushButton* DirectoryButton;
    QPushButton* TeThemeButton1;
    QPushButton* TeThemeButton2;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QLineEdit* MaskEdit1;
    QLineEdit* MaskEdit2;
    QProgressBar* Gauge1;
    QListWidget* ListBox1;
    QTimer* Timer1;
    bool reporting_ = false;
};

} // namespace ravik
