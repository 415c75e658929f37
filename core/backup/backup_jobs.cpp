#include "core/backup/backup_jobs.h"

#include "core/backup/backup_files.h"
#include "core/platform/program_folder.h"
#include "core/util/user_error.h"

#include <QFile>
#include <QFileInfo>

namespace ravik {

namespace {

const QString kRyxo = QStringLiteral("ryxo");

bool inBackupHour(const QString& time1, const QString& time2, const QDateTime& now)
{
    const int h = now.time().hour();
    return h == backupHour(time1) || h == backupHour(time2);
}

bool isSunday(const QDateTime& now) { return now.date().dayOfWeek() == Qt::Sunday; }

// This hour's file is there: the tick has done its work already.
bool doneThisHour(const QString& file, const QDateTime& now)
{
    if (!QFileInfo::exists(file))
        return false;
    if (isBackupOfThisHour(file, now))
        return true;
    QFile::remove(file); // an old file under the same name gives way to the new backup
    return false;
}

void compressAndRemove(const QString& file, const QString& archive)
{
    const QString error = zipFileList(archive, {file});
    const QStringList entries = error.isEmpty() ? zipEntries(archive) : QStringList();
    if (!error.isEmpty() || entries != QStringList{QFileInfo(file).fileName()}) {
        throw UserError(QStringLiteral("备份文件压缩失败，备份文件已保留：%1%2")
                            .arg(file, error.isEmpty() ? QString() : QStringLiteral("\n") + error));
    }
    QFile::remove(file);
}

} // namespace

void backupInto(DatabaseBackup& backup, const QString& database, const QString& file, const BackupProgress& progress)
{
    writableFolder(QFileInfo(file).absolutePath());
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    try {
        backup.backup(database, part, progress);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        QFile::remove(part);
        throw UserError(QStringLiteral("无法替换备份文件：%1").arg(file));
    }
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw UserError(QStringLiteral("无法写入备份文件：%1").arg(file));
    }
}

int backupHour(const QString& timeText)
{
    bool ok = false;
    const int h = timeText.left(2).trimmed().toInt(&ok);
    return ok ? h : -1;
}

bool isBackupOfThisHour(const QString& file, const QDateTime& now)
{
    const QDateTime hourStart(now.date(), QTime(now.time().hour(), 0));
    return QFileInfo(file).lastModified() >= hourStart;
}

QStringList backupsOfThisHour(const QString& folderText, const QDateTime& now)
{
    const QString file = backupFileName(folderText, kRyxo, now);
    QStringList found;
    for (const QString& f : {file, archiveNameFor(file)})
        if (QFileInfo::exists(f) && isBackupOfThisHour(f, now))
            found << f;
    return found;
}

QString runManualBackup(DatabaseBackup& backup, const QString& folderText, bool compress, const QDateTime& now,
                        const BackupProgress& progress)
{
    const QString file = backupFileName(folderText, kRyxo, now);
    backupInto(backup, kRyxo, file, progress);
    if (!compress)
        return {};
    compressAndRemove(file, archiveNameFor(file));
    return QStringLiteral("成功备份");
}

TickResult runTimedBackupTick(DatabaseBackup& backup, const QString& folderText, const QString& time1,
                              const QString& time2, const QString& copyTarget, const QDateTime& now,
                              const BackupProgress& progress)
{
    if (isSunday(now) || !inBackupHour(time1, time2, now))
        return TickResult::Nothing;
    const QString file = backupFileName(folderText, kRyxo, now);
    const QString archive = archiveNameFor(file);
    if (doneThisHour(file, now) || doneThisHour(archive, now))
        return TickResult::Nothing;
    backupInto(backup, kRyxo, file, progress);
    compressAndRemove(file, archive);
    if (!copyTarget.isEmpty() && !QFileInfo::exists(copyTarget))
        QFile::copy(archive, copyTarget); // a failed copy is passed over
    return TickResult::BackedUp;
}

TickResult runTrayBackupTick(DatabaseBackup& backup, const QString& folderText, const QString& time1,
                             const QString& time2, const QDateTime& now, const BackupProgress& progress)
{
    if (isSunday(now) || !inBackupHour(time1, time2, now))
        return TickResult::Nothing;
    const QString rynd = QStringLiteral("rynd");
    for (int daysBack : {5, 6}) {
        const QDateTime then = now.addDays(-daysBack);
        QFile::remove(backupFileName(folderText, kRyxo, then));
        QFile::remove(backupFileName(folderText, rynd, then));
    }
    TickResult result = TickResult::Nothing;
    const QString ryxoFile = backupFileName(folderText, kRyxo, now);
    if (!doneThisHour(ryxoFile, now)) {
        backupInto(backup, QStringLiteral("ryxo"), ryxoFile, progress);
        result = TickResult::BackedUp;
    }
    const QString ryndFile = backupFileName(folderText, rynd, now);
    if (!doneThisHour(ryndFile, now)) {
        backupInto(backup, QStringLiteral("rynd1"), ryndFile, progress);
        result = TickResult::BackedUp;
    }
    return result;
}

void runTrayImmediateBackup(DatabaseBackup& backup, const QString& folderText, const QDateTime& now,
                            const BackupProgress& progress)
{
    backupInto(backup, kRyxo, backupFileName(folderText, kRyxo, now), progress);
}

} // namespace ravik
