#include "tools/corvel/corvel_window.h"

#include "core/backup/backup_files.h"
#include "core/backup/backup_jobs.h"
#include "core/backup/backup_window_parts.h"
#include "core/config/ini_file.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace ravik::corvel {

namespace {

ConnectionSettings serverConnection(const IniValues& ini, const QString& database)
{
    IniValues server = ini;
    server.DbType = QStringLiteral("SQL SERVER"); // the tray program backs up the database server only
    ConnectionSettings c = ConnectionSettings::fromIni(server, programFolder());
    c.database = database;
    return c;
}

} // namespace

Tback::Tback(QWidget* parent, std::function<std::unique_ptr<DatabaseBackup>()> backupFactory)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , backupFactory_(std::move(backupFactory))
{
    setObjectName(QStringLiteral("Tback"));
    setWindowTitle(QStringLiteral("数据备份"));

    auto* group = new QGroupBox(QStringLiteral("备份设置"), this);
    auto* grid = new QGridLayout(group);
    // Nothing of the window is kept between runs: the folder is back at its default at every start.
    DirectoryEdit1 = backupFolderEdit(programFolder() + QStringLiteral("backup/"), group);
    auto* browse = new QPushButton(QStringLiteral("..."), group);
    auto* times = new QGroupBox(QStringLiteral("每天备份时间"), group);
    auto* timesGrid = new QGridLayout(times);
    MaskEdit1 = backupTimeEdit("MaskEdit1", QStringLiteral("21:00:00"), times);
    MaskEdit2 = backupTimeEdit("MaskEdit2", QStringLiteral("21:00:00"), times);
    timesGrid->addWidget(new QLabel(QStringLiteral("第一次备份时间:"), times), 0, 0);
    timesGrid->addWidget(MaskEdit1, 0, 1);
    timesGrid->addWidget(new QLabel(QStringLiteral("第二次备份时间:"), times), 1, 0);
    timesGrid->addWidget(MaskEdit2, 1, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("是否启动定时备份"), group);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { background: silver; border: 1px solid gray; }"
                                         "QProgressBar::chunk { background: blue; }"));
    grid->addWidget(new QLabel(QStringLiteral("服务器备份路径:"), group), 0, 0);
    grid->addWidget(DirectoryEdit1, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(times, 1, 0, 1, 3);
    grid->addWidget(CheckBox1, 2, 0, 1, 3);

    TeThemeButton1 = new QPushButton(QStringLiteral("即时备份"), this);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    TeThemeButton2 = new QPushButton(QStringLiteral("隐藏"), this);
    TeThemeButton2->setObjectName(QStringLiteral("TeThemeButton2"));
    QHBoxLayout* buttons = buttonRow({TeThemeButton1, TeThemeButton2});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->addWidget(Gauge1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* N1 = PopupMenu1->addAction(QStringLiteral("显示设置"));
    N1->setObjectName(QStringLiteral("N1"));
    PopupMenu1->addSeparator();
    QAction* N3 = PopupMenu1->addAction(QStringLiteral("退出"));
    N3->setObjectName(QStringLiteral("N3"));
    RxTrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveHDIcon), this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    RxTrayIcon1->setToolTip(QStringLiteral("数据备份"));
    RxTrayIcon1->setContextMenu(PopupMenu1);
    setWindowIcon(RxTrayIcon1->icon());

    Timer1 = backupTimer(this);

    browseForBackupFolder(browse, DirectoryEdit1, this);
    connect(TeThemeButton1, &QPushButton::clicked, this, &Tback::immediateBackup);
    connect(TeThemeButton2, &QPushButton::clicked, this, &QWidget::hide);
    connect(N1, &QAction::triggered, this, [this] { show(); raise(); });
    connect(N3, &QAction::triggered, this, [this] { done(0); qApp->quit(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { on ? Timer1->start() : Timer1->stop(); });
    connect(Timer1, &QTimer::timeout, this, &Tback::timerTick);

    // Start-up: the server and the login from ryxo.ini, then the start-up connection.
    try {
        ini_ = LoadIniValues(programFolder());
    } catch (const UserError& e) {
        report(e.message());
    }
    if (!backupFactory_) {
        backupFactory_ = [this] { return makeDatabaseBackup(serverConnection(ini_, QStringLiteral("ryxo"))); };
        try {
            Db startup(serverConnection(ini_, QStringLiteral("ryxo")));
        } catch (const UserError& e) {
            report(e.message());
        }
    }
    RxTrayIcon1->show();
    Timer1->start();
}

QString Tback::folderText() const { return backupPath(DirectoryEdit1->text()); }

void Tback::report(const QString& text)
{
    reportOnce(reporting_, text, this);
}

void Tback::immediateBackup()
{
    const QDateTime now = Clock::instance().now();
    // A backup of another day that shares the name is kept under its own date and time.
    if (const QStringList older = olderBackupsUnderThisName(folderText(), now, false);
        !older.isEmpty() && !confirm(olderBackupsQuestion(older), this))
        return;
    try {
        auto backup = backupFactory_();
        runTrayImmediateBackup(*backup, folderText(), now, [this](int p) { Gauge1->setValue(p); });
    } catch (const UserError& e) {
        report(e.message());
    }
}

void Tback::timerTick()
{
    if (reporting_)
        return;
    try {
        auto backup = backupFactory_();
        runTrayBackupTick(*backup, folderText(), MaskEdit1->text(), MaskEdit2->text(), Clock::instance().now(),
                          [this](int p) { Gauge1->setValue(p); });
    } catch (const UserError& e) {
        report(e.message());
    }
}

} // namespace ravik::corvel
