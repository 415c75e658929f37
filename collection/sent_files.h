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
};

// The name this workstation records its files under.
QString ThisStation();

// Records a file of a run inside the run's transaction; sets its id (and its run, when 0, to it).
void RecordSentFile(Db& db, SentFile& file);
// Links to a recorded file the bill rows that meet `condition` (a where over sf, with `binds`),
// before they are marked; answers how many.
int LinkSentRows(Db& db, qint64 fileId, const QString& condition, const Binds& binds);
// Drops a file that could not be put in place, with its links (inside the transaction that takes
// its marks back).
void ForgetSentFile(Db& db, qint64 fileId);

// The SQL condition (over sf, aliased "sf") of the rows still held by file `:wjid`: at charge
// state `:state` and with that file as their latest.
QString RowsHeldCondition();

// This station's recorded files at `path` (any bank, any department) that still hold rows at
// `state`.
QList<SentFile> FilesHoldingRowsAt(Db& db, const QString& path, int state);
// The files (any station) holding rows of a bank and department still at `state`, newest first.
QList<SentFile> FilesHoldingRowsOf(Db& db, const QString& bankCode, const QString& departmentCode, int state);
// This station's files of the kinds that still hold rows at `state` but are not on disk.
QList<SentFile> MissingFilesOfThisStation(Db& db, const QStringList& kinds, int state);

// The bill rows a file still holds, in rid order.
QList<qint64> RowsHeldBy(Db& db, qint64 fileId, int state);

// "YZ150905.TXT（工作站 A，/…/txt/YZ150905.TXT，2015-09-05 10:00 生成，部门2）"
QString DescribeSentFile(const SentFile& file);

} // namespace ravik
