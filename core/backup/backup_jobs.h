#pragma once
// The backup jobs of the main program's backup window and of the tray backup program.
#include "core/backup/database_backup.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ravik {

// Backs the database up into file: first into a temporary file beside it, which replaces
// the old file only once the backup has succeeded.
void backupInto(DatabaseBackup& backup, const QString& database, const QString& file, const BackupProgress& progress);

// The hour a backup time text names: its first two characters as a number (-1 when not a number).
int backupHour(const QString& timeText);

// A file of a backup name made before the present hour began is left from an earlier day with
// the same name (numbers without leading zeros repeat: 2016-1-15 and 2016-11-5, 12-1 17:00 and
// 12-11 07:00); it does not count as this hour's backup.
bool isBackupOfThisHour(const QString& file, const QDateTime& now);

// Such an older backup is never replaced by a new one of its name: it is moved aside under its
// own date and time ("ryxo202612117.bak" of 2026-12-01 17:00:05 becomes
// "ryxo202612117_20261201_170005.bak"). backupAsideName gives that name; moveBackupAside renames
// and answers it, or throws UserError leaving the file as it was.
QString backupAsideName(const QString& file);
QString moveBackupAside(const QString& file);
// The files under this hour's backup name (and archive name) that are older backups.
QStringList olderBackupsUnderThisName(const QString& folderText, const QDateTime& now, bool archiveToo = true);
// The question "即时备份" asks before moving them aside.
QString olderBackupsQuestion(const QStringList& files);

// "即时备份" of the main program: backs ryxo up into the file for now (an older backup under the
// name is moved aside; this hour's is replaced); with compress, zips it and removes the .bak once
// the archive holds it. Returns the text to show ("成功备份" or nothing).
// Throws UserError when the backup or the compression fails (a failed compression keeps the .bak).
QString runManualBackup(DatabaseBackup& backup, const QString& folderText, bool compress, const QDateTime& now,
                        const BackupProgress& progress);

// The backup files of this hour already in the folder (.bak or its archive): a second backup
// within the hour has the same name and would replace them.
QStringList backupsOfThisHour(const QString& folderText, const QDateTime& now);

enum class TickResult { Nothing, BackedUp };

// One tick of the main program's timed backup (every 50 s): not on Sundays; only in the hour of
// either time; once per hour (an older backup under the name is moved aside); zip, copy the archive to copyTarget when nothing is there yet, then
// remove the .bak. Throws UserError when the backup or the compression fails.
TickResult runTimedBackupTick(DatabaseBackup& backup, const QString& folderText, const QString& time1,
                              const QString& time2, const QString& copyTarget, const QDateTime& now,
                              const BackupProgress& progress);

// One tick of the tray program: not on Sundays; only in the hour of either time; removes the
// backups made in the same hour five and six days back (a file of another day under that name
// stays), then backs up ryxo and rynd1 when this hour's file of each is missing (an older backup
// under the name is moved aside). Throws UserError at the first failure (the rest of the tick is skipped).
TickResult runTrayBackupTick(DatabaseBackup& backup, const QString& folderText, const QString& time1,
                             const QString& time2, const QDateTime& now, const BackupProgress& progress);

// The tray program's immediate backup of ryxo into this hour's file (an older backup under the
// name is moved aside; this hour's is replaced).
void runTrayImmediateBackup(DatabaseBackup& backup, const QString& folderText, const QDateTime& now,
                            const BackupProgress& progress);

} // namespace ravik
