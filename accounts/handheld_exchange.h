#pragma once
// The dBASE exchange files of the handheld terminals: the unread accounts of a range of a route
// written for a terminal, and the readings of a returned file applied to their bill rows.
#include "core/db/db.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ravik {

enum class HandheldFamily {
    Legacy, // "璞川抄表机": the legacy library, fs.dbf
    Qm5100, // "栎舟抄表机": libqm5100.so, data.dbf
    None,   // "翕岭抄表机" and anything else: no transfer
};
HandheldFamily familyOfModel(const QString& model);
extern const char* const kHandheldModels[3];

struct ExchangeFile {
    QString path;         // the file the program writes and reads
    QString templatePath; // copied afresh before a dispatch
    QString deviceName;   // the file's name on the terminal
    QString identifierField(bool customerNo) const; // "yhbh"/"sbbh" (legacy) or "tzh"
};
ExchangeFile exchangeFile(HandheldFamily family, const QString& programFolder);

// The department's "派工表号" setting: true when exchange rows carry the customer number.
bool identifierIsCustomerNo(Db& db, const QString& departmentCode);

// The route's unread accounts (payment methods 7, 11 and 12 left out), by position; with a
// range, only positions from..to. A route or position its column cannot hold is refused by name
// ("结束编号必须是-32768到32767之间的整数！"), here and in writeDispatchFile.
QList<QVariantMap> unreadAccounts(Db& db, int route);
QList<QVariantMap> unreadAccounts(Db& db, int route, int from, int to);
int unreadAccountCount(Db& db, int route, int from, int to);
// The highest position of the route, or nothing when the route has no rows.
std::optional<int> lastPosition(Db& db, int route);

// Writes the exchange file afresh from its template with one record per unread account of the
// range; the file is built beside its place and renamed in only when complete. Answers the
// number of records. Throws UserError when the template is missing or the file cannot be written.
int writeDispatchFile(Db& db, HandheldFamily family, const QString& programFolder, int route, int from, int to,
                      bool customerNo);

// What a read-back did: the rows read in, and the records passed over, each as
// "meter：reason" (read meanwhile, a reading below 0 other than -1, a start reading that moved,
// a figure out of range).
struct ReadBackOutcome {
    int applied = 0;
    QStringList passedOver;
};

// Applies each record of a returned file to the unread bill row of the first record's route
// with the same identifier, in one transaction; the route's rows are read under their locks.
// A record whose row is no longer unread, whose row's payment is out at the bank or in
// collection, whose reading or volume is wider than the terminal's field (the dispatch template's),
// whose start reading is no longer the row's (the month was carried after the dispatch), or whose
// reading cannot be taken, is passed over and named; the others are applied. An empty file applies nothing. Throws UserError for a file that
// cannot be read, or a database error (then nothing is applied).
ReadBackOutcome applyReturnedFile(Db& db, HandheldFamily family, const QString& path, bool customerNo, const QDate& today);
// "数据处理完毕！", followed by the records passed over when there are any.
QString ReadBackMessage(const ReadBackOutcome& outcome);

// One returned reading on one bill row (its SFBZ, reading, consumption and charges); the row is
// keyed by lower-case column name. Answers the columns to write.
QVariantMap ApplyReading(const QVariantMap& row, double byxd, double syxd, double hbsl, const QDate& today, const Db& db);

} // namespace ravik
