#include "core/backup/backup_window.h"

#include "core/app_context.h"
#include "core/backup/backup_files.h"
#include "core/backup/backup_jobs.h"
#include "core/backup/backup_window_parts.h"
#include "core/config/workstation_settings.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ravik {

Tback::Tback(QWidget* parent, std::function<std::unique_ptr<DatabaseBackup>()> backupFactory)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , backupFactory_(std::move(backupFactory))
{
    setObjectName(QStringLiteral("Tback"));
    setWindowTitle(QStringLiteral("数据备份"));
    if (!backupFactory_)
        backupFactory_ = [] {
            ConnectionSettings c = appContext().Connection;
            if (c.backend == Backend::Postgres) {
                // Backups use the login of ryxo.ini lines 2 and 3.
                c.user = appContext().Ini.DbUser;
                c.password = appContext().Ini.DbPassword;
            }
            return makeDatabaseBackup(c);
        };

    WorkstationSettings settings;
    auto* group = new QGroupBox(QStringLiteral("备份设置"), this);
    auto* grid = new QGridLayout(group);
    DirectoryEdit1 = backupFolderEdit(settings.value(QStringLiteral("Backup/Folder"), programFolder() + QStringLiteral("backup/")).toString(), group);
    DirectoryButton = new QPushButton(QStringLiteral("..."), group);
    DirectoryButton->setObjectName(QStringLiteral("DirectoryButton"));
    MaskEdit1 = backupTimeEdit("MaskEdit1", QStringLiteral("18:00:00"), group);
    MaskEdit2 = backupTimeEdit("MaskEdit2", QStringLiteral("13:00:00"), group);
    CheckBox1 = new QCheckBox(QStringLiteral("是否启动定时备份"), group);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("是否启动备份压缩"), group);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    Gauge1 = new QProgressBar(group);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();

    grid->addWidget(new QLabel(QStringLiteral("服务器备份路径:"), group), 0, 0);
    grid->addWidget(DirectoryEdit1, 0, 1);
    grid->addWidget(DirectoryButton, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("第一次备份时间:"), group), 1, 0);
    grid->addWidget(MaskEdit1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("第二次备份时间:"), group), 2, 0);
    grid->addWidget(MaskEdit2, 2, 1);
    grid->addWidget(CheckBox1, 3, 0, 1, 2);
    grid->addWidget(CheckBox2, 4, 0, 1, 2);
    grid->addWidget(Gauge1, 5, 0, 1, 3);

    TeThemeButton1 = new QPushButton(QStringLiteral("即时备份"), this);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    TeThemeButton2 = new QPushButton(QStringLiteral("退出"), this);
    TeThemeButton2->setObjectName(QStringLiteral("TeThemeButton2"));
    QHBoxLayout* buttons = buttonRow({TeThemeButton1, TeThemeButton2});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    Timer1 = backupTimer(this);

    browseForBackupFolder(DirectoryButton, DirectoryEdit1, this);
    connect(TeThemeButton1, &QPushButton::clicked, this, &Tback::immediateBackup);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QDialog::accept);
    connect(CheckBox1, &QCheckBox::toggled, this, &Tback::updateTimer);
    connect(CheckBox2, &QCheckBox::toggled, this, &Tback::updateTimer);
    connect(Timer1, &QTimer::timeout, this, &Tback::timerTick);
}

void Tback::updateTimer()
{
    if (CheckBox1->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

QString Tback::folderText() const { return backupPath(DirectoryEdit1->text()); }

void Tback::report(const QString& text)
{
    reportOnce(reporting_, text, this);
}

void Tback::immediateBackup()
{
    const QDateTime now = Clock::instance().now();
    // The file name carries only the hour: an earlier backup of this hour is replaced only when
    // the clerk says so.
    const QStringList earlier = backupsOfThisHour(folderText(), now);
    if (!earlier.isEmpty()
        && !confirm(QStringLiteral("本小时已经备份过：%1\n再备份将替换它，选择确认备份或取消退出！")
                        .arg(QDir::toNativeSeparators(earlier.join(QStringLiteral("、")))),
                    this))
        return;
    // A backup of another day that shares the name is kept under its own date and time.
    if (const QStringList older = olderBackupsUnderThisName(folderText(), now);
        !older.isEmpty() && !confirm(olderBackupsQuestion(older), this))
        return;
    ListBox1->clear();
    ListBox1->addItem(backupFileName(folderText(), QStringLiteral("ryxo"), now));
    try {
        auto backup = backupFactory_();
        const QString done = runManualBackup(*backup, folderText(), CheckBox2->isChecked(), now,
                                             [this](int p) { Gauge1->setValue(p); });
        if (!done.isEmpty())
            info(done, this);
    } catch (const UserError& e) {
        report(e.message());
    }
}

void Tback::timerTick()
{
    if (reporting_)
        return;
    WorkstationSettings settings;
    // The drive letter of the customary "g:\data.rar" means nothing here: by default the copy
    // lands as data.rar in the program folder, and the setting names another place.
    const QString target = backupPath(settings.value(QStringLiteral("Backup/CopyTarget"), programFolder() + QStringLiteral("data.rar")).toString());
    try {
        auto backup = backupFactory_();
        runTimedBackupTick(*backup, folderText(), MaskEdit1->text(), MaskEdit2->text(), target,
                           Clock::instance().now(), [this](int p) { Gauge1->setValue(p); });
    } catch (const UserError& e) {
        report(e.message());
    }
}

} // namespace ravik
