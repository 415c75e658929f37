#pragma once
// Text messages for the outside SMS gateway: recipients are staged in dfsdl1 with the message,
// starting copies them into the send buffer dfsdl that the gateway reads, and the staged
// mobiles can be written into fallback text files for the gateway provider's web site.
#include "accounts/customer_search.h" // pushSearchHistory, the one search history
#include "core/db/db.h"
#include "core/filter/filter_queries.h" // PagedListQuery

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace ravik {

// The gateway settings: system-wide rows of base; the password is stored protected.
struct SmsSettings {
    QString accountId;   // SmsGatewayAccountId
    QString password;    // SmsGatewayPassword
    QString adminMobile; // SmsAdminMobile
};
SmsSettings readSmsSettings(Db& db, const QString& keyFolder);
void saveSmsSettings(Db& db, const SmsSettings& settings, const QString& keyFolder);

// The message box's caption: "短信内容(内容最多是280字)(字数:n)", n in GBK bytes.
QString smsContentCaption(const QString& text);

// The customer list when the window opens: the first route of the department holding mobiles.
QList<QVariantMap> smsFirstList(Db& db, const QString& departmentCode);
// The window's variant of the customer search (only rows with a mobile); nothing for a text
// that searches nothing.
std::optional<QList<QVariantMap>> smsSearch(Db& db, const QString& departmentCode, const QString& text);
// Mobiles of every department with more than 3 but not 11 characters.
QList<QVariantMap> wrongMobiles(Db& db);

QList<QVariantMap> stagedRows(Db& db); // by id
// The failed messages (mobile, deadtime, content, userport1), read by pages: every distinct
// message, each by its first row (one no earlier row repeats, nulls alike as a grouping takes
// them), in the order they came; and the rows of a day by id.
PagedListQuery distinctFailedMessages();
PagedListQuery failedMessagesOfDay(const Db& db, const QDate& day);
// The sent messages counted by text and time (deadtime, content, sl the number sent), read by
// pages in the order of their time: each text and time by its first row, counted among the rows
// of that text and time (nulls alike, as a grouping takes them). The gateway's password stays out.
PagedListQuery sentMessageCounts();
void deleteStagedRow(Db& db, qint64 rid);
void clearStaging(Db& db);

// The staging paths. Each refuses an empty message ("请先输入短信内容再进行添加操作！") or one
// longer than the content column before writing, and runs in one transaction.
// Queried customers (the list's rows, keyed by lower-case column) and the must-send group.
void StageQueriedRecipients(Db& db, const QList<QVariantMap>& customers, const QString& message, const SmsSettings& s,
                            const QDate& today, const std::function<void(int done, int total)>& progress = {});
void StageAllRecipients(Db& db, const QString& message, const SmsSettings& s, const QDate& today);
void StageOfficeRecipients(Db& db, const QString& officeCode, const QString& message, const SmsSettings& s, const QDate& today);

// Empties the send buffer; false when nothing is staged. Otherwise, when `go` agrees, copies
// every staged row into the buffer.
enum class StartResult { NothingStaged, Cancelled, Started };
StartResult StartSmsSending(Db& db, const std::function<bool()>& go);

// The fallback files: five "txt/SYdy0N<yyMMd>.TXT" files of the program folder.
struct FallbackResult {
    QStringList files;
    int written = 0; // staged rows written
    int left = 0;    // staged rows beyond the five files' capacity
};
QStringList smsFallbackFileNames(const QDate& today);
FallbackResult WriteSmsFallbackFiles(Db& db, const QString& programFolder, const QString& message, const QString& adminMobile,
                                     const QDate& today);

} // namespace ravik
