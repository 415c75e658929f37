#pragma once
// The files that hold marked rows: every run that writes a bank debit file or the unit-payment
// day file records each file it wrote (table fswj) and the bill rows in it (fswjmx), in the same
// transaction that marks them. A row's latest file says where it is now. The refusals, the
// rewriting of a file lost in a crash and the return posting read these records, never one folder.
#include "core/text/money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace ravik {

class Db;
using Binds = QVariantMap;

struct SentFile {
    qint64 id = 0;
    qint64 run = 0;          // the id of the run's first file (a construction-bank run writes several)
    QString name;            // as in the folder "txt", without a folder
    QString kind;            // the writer: "YZ", "ZH", "GH", "S", "NH", "WK", "JE"
    QString bankCode;        // empty for the unit-payment file
    QString departmentCode;
    QString station;         // the workstation that wrote it (its host name)
    QString path;            // the full path it was written to there
    QDate day;               // the day its name carries
    QDateTime written;
    int rows = 0;            // as written
    Money amount;
    int held = 0;            // of them still out (at the state asked for, this file their latest)
    Money heldAmount;
    bool placed = true;      // the run put the file in place at `path` (false: only its temporary file)
    QString digest;          // SHA-256 of the bytes put in place; empty for a file of an older build
    QDateTime delivered;     // when it was copied to the removable disk or said delivered; null when not
    QString copyPath;        // the program's copy on the removable disk
};

// Where a recorded file is, as the disk shows it.
enum class FileOnDisk {
    InPlace,     // the file at its path has the recorded bytes
    NeverPlaced, // the run ended before its rename: its temporary file is still there
    Gone,        // put in place once and no longer there as recorded (delivered, filed away, replaced)
};
FileOnDisk LookForSentFile(const SentFile& file);

// The name this workstation records its files under (its host name).
QString ThisStation();
// A test stands for another workstation under this name (empty: the host name again).
void SetThisStationName(const QString& name);

// Records a file of a run inside the run's transaction, as not yet put in place, with the digest
// of the bytes it will have; sets its id (and its run, when 0, to it).
void RecordSentFile(Db& db, SentFile& file);
// After the rename: the file is in place with these bytes.
void MarkSentFilePlaced(Db& db, qint64 fileId, const QString& digest);
// The file left the machine: copied by the program to the removable disk (`copyPath`), or said
// delivered by the clerk (no copy path). It is never asked about again.
void MarkSentFileDelivered(Db& db, qint64 fileId, const QDateTime& when, const QString& copyPath = {});
// The file was withdrawn and moved aside to `movedTo`.
void MarkSentFileWithdrawn(Db& db, qint64 fileId, const QString& movedTo);
// On PostgreSQL, statistics of the record tables once a run added to them: a table never
// analysed is planned as if empty.
void AnalyzeSentFiles(Db& db);
// Links to a recorded file the bill rows that meet `condition` (a where over sf, with `binds`),
// before they are marked; answers how many.
int LinkSentRows(Db& db, qint64 fileId, const QString& condition, const Binds& binds);
// Drops a file that could not be put in place, with its links (inside the transaction that takes
// its marks back).
void ForgetSentFile(Db& db, qint64 fileId);

// The SQL condition (over sf, aliased "sf") of the rows still held by file `:wjid`: at charge
// state `:state` and with that file as their latest.
QString RowsHeldCondition();

// The recorded files at `path` (any station, bank or department: a path is one file whatever
// station wrote it) that still hold rows at `state`.
QList<SentFile> FilesHoldingRowsAt(Db& db, const QString& path, int state);
// The recorded files named `name` for `day` (any station, any folder: the banks take one file of
// a name a day) that still hold rows at `state`.
QList<SentFile> FilesOfNameHoldingRows(Db& db, const QString& name, const QDate& day, int state);
// The recorded files (any station) holding rows of a department still at `state`, oldest first.
QList<SentFile> FilesHoldingRowsOfDepartment(Db& db, const QString& departmentCode, int state);
// The files of the kinds (any station) recorded and not yet said to be in place, oldest first: a
// look at the record, no row read (held is not counted).
QList<SentFile> FilesNotYetPlaced(Db& db, const QStringList& kinds);
// The recorded files of the kinds (any station) that still hold rows at `state`.
QList<SentFile> FilesOfKindsHoldingRows(Db& db, const QStringList& kinds, int state);
// The recorded files of a name and day of `kinds`, whatever they hold.
QList<SentFile> FilesOfName(Db& db, const QString& name, const QDate& day, const QStringList& kinds);
// The files (any station) holding rows of a bank and department still at `state`, newest first.
QList<SentFile> FilesHoldingRowsOf(Db& db, const QString& bankCode, const QString& departmentCode, int state);

// The bill rows a file still holds, in rid order.
QList<qint64> RowsHeldBy(Db& db, qint64 fileId, int state);

// "YZ150905.TXT（工作站 A，/…/txt/YZ150905.TXT，2015-09-05 10:00 生成，部门2）"
QString DescribeSentFile(const SentFile& file);
// The question for a file that was put in place and has gone: "文件 …（…）不在txt中，是否已送
// 银行？" with its rows and amount still out, and what each answer does.
QString GoneFileQuestion(const SentFile& file);

} // namespace ravik
