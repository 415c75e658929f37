/*
 * Runs the manual, timed and tray backups, each writing into a file named after the current date
 * and hour. Those names can repeat on other days, so a file's modification time decides whether it
 * belongs to this hour; an older one is renamed before anything is written under its name. The
 * jobs then go through backupInto, and those that compress go on to compressAndRemove. Nothing is
 * remembered between ticks: the files in the folder are the only record of work done. The caller
 * passes now in once, so names and time checks agree within a job.
 */
#include "core/backup/backup_jobs.h"

#include "core/backup/backup_files.h"
#include "core/platform/program_folder.h"
#include "core/util/file_error.h"
#include "core/util/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace ravik {

namespace {

// Serves both as the database name and as the word at the start of its file names.
const QString kRyxo = QStringLiteral("ryxo");

bool inBackupHour(const QString& time1, const QString& time2, const QDateTime& now)
{
    // An unreadable time text gives -1, which no hour from 0 to 23 equals, so that setting simply
    // never triggers.
    const int h = now.time().hour();
    return h == backupHour(time1) || h == backupHour(time2);
}

bool isSunday(const QDateTime& now) { return now.date().dayOfWeek() == Qt::Sunday; }

// This hour's file is there: the tick has done its work already. A file of another day and
// hour under the same name is moved aside and kept.
bool doneThisHour(const QString& file, const QDateTime& now)
{
    // The existence test comes first because a missing file has no modification time to judge.
    if (!QFileInfo::exists(file))
        return false;
    if (isBackupOfThisHour(file, now))
        return true;
    moveBackupAside(file);
    return false;
}

// The backup the rotation removes is the one made in that hour (or while it ran on past it),
// not a file of another day that happens to share its name: such names lie 9 days or more apart.
bool isBackupOfHour(const QString& file, const QDateTime& hour)
{
    // For a backup due on 8 March at 17:00 the window runs from 17:00 that day up to, but not
    // including, 17:00 on 9 March, which leaves room for a long backup.
    const QDateTime start(hour.date(), QTime(hour.time().hour(), 0));
    const QDateTime modified = QFileInfo(file).lastModified();
    return modified >= start && modified < start.addDays(1);
}

void removeBackupOfHour(const QString& file, const QDateTime& hour)
{
    if (QFileInfo::exists(file) && isBackupOfHour(file, hour))
        QFile::remove(file); // one that cannot be removed is passed over
}

// The archive is opened again and must list exactly one entry, the backup's own name, before the
// .bak is deleted. A zip call that reported success is not enough on its own.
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

// The old file stays untouched while the database is being written; it is removed only after the
// backup call has returned without an exception.
void backupInto(DatabaseBackup& backup, const QString& database, const QString& file, const BackupProgress& progress)
{
    writableFolder(QFileInfo(file).absolutePath());
    const QString part = file + QStringLiteral(".part");
    // A .part left by an interrupted run is cleared first.
    QFile::remove(part);
    {
        // Made empty here (both back ends write into an empty file): a folder that refuses it is
        // named with the backup the clerk asked for, not with the temporary name.
        QFile probe(part);
        // errno is reset so that the reason given below comes from this open and not from an
        // earlier call. The enclosing block also closes the probe before the backup starts writing
        // to the same path.
        errno = 0;
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int error = errno;
            throw UserError(QStringLiteral("无法写入备份文件：%1（%2）")
                                .arg(QDir::toNativeSeparators(file), fileErrorReason(probe, error)));
        }
    }
    try {
        backup.backup(database, part, progress);
    } catch (...) {
        // Whatever the exception type, the partial file goes and the caller gets the original
        // exception.
        QFile::remove(part);
        throw;
    }
    // QFile::rename refuses to overwrite, so the old file has to be gone before the new one can
    // take its name.
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        QFile::remove(part);
        throw UserError(QStringLiteral("无法替换备份文件：%1").arg(QDir::toNativeSeparators(file)));
    }
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw UserError(QStringLiteral("无法写入备份文件：%1").arg(QDir::toNativeSeparators(file)));
    }
}

int backupHour(const QString& timeText)
{
    bool ok = false;
    // The hour takes two places: "07:30" and " 7:30" both give 7, while "7:30" gives -1 because
    // its first two characters are "7:".
    const int h = timeText.left(2).trimmed().toInt(&ok);
    return ok ? h : -1;
}

QString backupAsideName(const QString& file)
{
    const QFileInfo info(file);
    const QString stamp = info.lastModified().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString stem = info.dir().filePath(info.completeBaseName() + QLatin1Char('_') + stamp);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString aside = stem + suffix;
    // If two files would get the same stamp, the later one gets "_2", then "_3" and so on, so the
    // rename never meets an existing file.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('_') + QString::number(n) + suffix;
    return aside;
}

QString moveBackupAside(const QString& file)
{
    const QString aside = backupAsideName(file);
    if (!QFile::rename(file, aside))
        throw UserError(QStringLiteral("无法保留同名的旧备份文件：%1\n没有备份，旧文件没有改动。").arg(QDir::toNativeSeparators(file)));
    return aside;
}

// Only looks and renames nothing, so it can also supply the list for the question shown
// beforehand.
QStringList olderBackupsUnderThisName(const QString& folderText, const QDateTime& now, bool archiveToo)
{
    const QString file = backupFileName(folderText, kRyxo, now);
    QStringList names{file};
    if (archiveToo)
        names << archiveNameFor(file);
    QStringList found;
    for (const QString& f : names)
        if (QFileInfo::exists(f) && !isBackupOfThisHour(f, now))
            found << f;
    return found;
}

QString olderBackupsQuestion(const QStringList& files)
{
    QStringList lines;
    // The new name comes from backupAsideName, the same function the move uses, so the clerk is
    // shown the name the file will get unless that name is taken in between.
    for (const QString& f : files)
        lines << QStringLiteral("%1（%2的备份）将改名为%3")
                     .arg(QDir::toNativeSeparators(f), QFileInfo(f).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                          QFileInfo(backupAsideName(f)).fileName());
    return QStringLiteral("已有同名的备份文件：\n%1\n旧文件改名保留，选择确认备份或取消退出！").arg(lines.join(QLatin1Char('\n')));
}

bool isBackupOfThisHour(const QString& file, const QDateTime& now)
{
    // Made at 09:00 or later counts during the 9 o'clock hour; 08:59 does not. There is no upper
    // limit.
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
    // A backup of another day under this name is kept; only this hour's is replaced.
    for (const QString& older : olderBackupsUnderThisName(folderText, now))
        moveBackupAside(older);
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
    // Both results are fetched before the test, so a finding on the first does not skip the
    // second. After a successful tick the .bak is gone and the archive alone stops the later ticks
    // of that hour.
    const bool backupDone = doneThisHour(file, now);
    const bool archiveDone = doneThisHour(archive, now); // looked at too: an older one is moved aside
    if (backupDone || archiveDone)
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
    // Two days are covered because Sundays are skipped. The backup of Tuesday 8 March 2016 would
    // be five days old on Sunday the 13th, when nothing runs; on Monday the 14th it is six days
    // old and is removed then.
    for (int daysBack : {5, 6}) {
        const QDateTime then = now.addDays(-daysBack);
        removeBackupOfHour(backupFileName(folderText, kRyxo, then), then);
        removeBackupOfHour(backupFileName(folderText, rynd, then), then);
    }
    TickResult result = TickResult::Nothing;
    const QString ryxoFile = backupFileName(folderText, kRyxo, now);
    // Each database is judged by its own file, so if ryxo succeeded and rynd1 failed, the next
    // tick in the hour repeats only rynd1.
    if (!doneThisHour(ryxoFile, now)) {
        backupInto(backup, QStringLiteral("ryxo"), ryxoFile, progress);
        result = TickResult::BackedUp;
    }
    const QString ryndFile = backupFileName(folderText, rynd, now);
    if (!doneThisHour(ryndFile, now)) {
        // The database is rynd1, but its files start with "rynd"; the rotation above builds its
        // names from that same word.
        backupInto(backup, QStringLiteral("rynd1"), ryndFile, progress);
        result = TickResult::BackedUp;
    }
    return result;
}

void runTrayImmediateBackup(DatabaseBackup& backup, const QString& folderText, const QDateTime& now,
                            const BackupProgress& progress)
{
    // Archives are left out because this job writes none and so cannot replace one.
    for (const QString& older : olderBackupsUnderThisName(folderText, now, false))
        moveBackupAside(older);
    backupInto(backup, kRyxo, backupFileName(folderText, kRyxo, now), progress);
}

} // namespace ravik
