#include "core/backup/backup_window_parts.h"

#include "core/backup/backup_files.h"
#include "core/platform/program_folder.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace ravik {

QLineEdit* backupFolderEdit(const QString& folder, QWidget* parent)
{
    auto* edit = new QLineEdit(folder, parent);
    edit->setObjectName(QStringLiteral("DirectoryEdit1"));
    edit->setMinimumWidth(280);
    try {
        writableFolder(QStringLiteral("backup")); // the default folder is there from the start
    } catch (const UserError&) {
        // a backup into it says why it cannot be made
    }
    return edit;
}

void browseForBackupFolder(QPushButton* button, QLineEdit* folder, QWidget* window)
{
    QObject::connect(button, &QPushButton::clicked, window, [folder, window] {
        const QString dir = pickFolder(window, QStringLiteral("服务器备份路径:"), backupPath(folder->text()));
        if (!dir.isEmpty())
            folder->setText(dir.endsWith('/') ? dir : dir + '/');
    });
}

QLineEdit* backupTimeEdit(const char* objectName, const QString& time, QWidget* parent)
{
    auto* edit = new QLineEdit(time, parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setInputMask(QStringLiteral("00:00:00"));
    return edit;
}

QTimer* backupTimer(QObject* parent)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(50000);
    return timer;
}

void reportOnce(bool& reporting, const QString& text, QWidget* window)
{
    if (reporting)
        return;
    reporting = true;
    warn(text, window);
    reporting = false;
}

} // namespace ravik
