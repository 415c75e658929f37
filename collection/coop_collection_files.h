#pragma once
// The credit cooperative's collection files: the send file of the month's cooperative
// documents still out, and the posting of the cooperative's return file.
#include "collection/bank_returns.h"
#include "collection/collection_receipt.h"
#include "collection/collection_store.h"

#include <QDate>

namespace ravik {

class Db;

// The receiving-bank code of the credit cooperative's collection.
inline constexpr const char* kCoopReceivingBank = "510";

struct CoopDocuments {
    int count = 0;
    QString amount = QStringLiteral("0.00"); // sum of SSJE through "0.00"
};
// The statement of the documents to send: the month's unreturned cooperative documents with an
// amount, leaving out those of account holders named 农村信用 (they get paper vouchers).
QString coopSendListQuery(const CollectionPeriod& month, Db& db, Binds& binds);
CoopDocuments coopSendTotals(Db& db, const CollectionPeriod& month);

// One record of the send file: "1" + the document number without its "W", account, holder,
// amount "0.00", " ", each ended by "|".
QString coopSendRecord(const QString& number, const QString& account, const QString& holder, const QVariant& amount);

struct CoopSendResult {
    QString path;   // the file written
    QString name;   // its name, "S" + yy + mm + d + ".TXT"
    int records = 0;
};
// Writes the send file of `today` in the folder "txt": the listed documents from the first, the
// whole part of `wanted` of them (one when it is below 1). Changes nothing in the database.
// Refused while the cooperative's debit file of the day, which has the same name, is there with
// rows still out at the bank.
CoopSendResult WriteCoopCollectionFile(Db& db, const QDate& today, double wanted);

// The lines of a return file: "1" + the document number without its "W", account, holder,
// amount, result ("0000" collected, any other code of letters and digits not), each ended by "|".
// A line with a field missing or too many, a field that is not what its place holds (a cut
// character, a blank result) or too wide for the work table throws UserError naming the line.
QList<ReturnRow> ParseCoopCollectionReturn(const QByteArray& content);
// Copies the return file into the folder "fk" (by its file name, so nothing outside "fk" is ever
// written) and stores its lines in the work table zhsj, emptied first; nothing is stored when a
// line is bad. Answers the rows read (their totals through TotalsOf).
QList<ReturnRow> ReadCoopReturnFile(Db& db, const QString& returnFile);

struct CoopPostResult {
    int documents = 0;           // documents received
    QStringList alreadyReceived; // collected documents that had come back before: left as they were
    QString mismatch;            // the document whose amount differed (the posting stopped there)
    std::vector<PassedOverBill> passedOver; // bill rows paid meanwhile, left as they were
};
// Receives every collected row of the file read (not the shared work table, which another
// workstation may have filled meanwhile) among the period's cooperative documents: the document
// (HDBZ, HDRQ today, HDLRY), its items (HDBZ, HDRQ) and their bill rows (one paid meanwhile is left and named). A document received
// already is passed over and named. Stops at the first document whose amount differs from the
// file's, keeping the ones before.
CoopPostResult PostCoopReturn(Db& db, const QList<ReturnRow>& rows, const CollectionPeriod& period, const QDate& today,
                              const QString& operatorName);

} // namespace ravik
