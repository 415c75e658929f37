#pragma once
// The credit cooperative's collection files: the send file of the month's cooperative
// documents still out, and the posting of the cooperative's return file.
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
CoopSendResult WriteCoopCollectionFile(Db& db, const QDate& today, double wanted);

struct CoopReturnTotals {
    int rows = 0;
    QString amount = QStringLiteral("0");
    int collected = 0;
    QString collectedAmount = QStringLiteral("0");
};
// Copies the return file into the folder "fk" (by its file name; nothing outside "fk" is ever
// written) and reads its lines into the work table zhsj, emptied first. One transaction: a bad
// line (a missing field, an amount that is not a number) reads nothing. Throws UserError.
CoopReturnTotals ReadCoopReturnFile(Db& db, const QString& returnFile);
CoopReturnTotals workTableTotals(Db& db);

struct CoopPostResult {
    int documents = 0;   // documents received
    QString mismatch;    // the document whose amount differed (the posting stopped there)
};
// Receives every collected document of the work table among the period's cooperative documents:
// the document (HDBZ, HDRQ today, HDLRY), its items (HDBZ, HDRQ) and their bill rows. Stops at
// the first document whose amount differs from the file's, keeping the ones before.
CoopPostResult PostCoopReturn(Db& db, const CollectionPeriod& period, const QDate& today, const QString& operatorName);

} // namespace ravik
