#pragma once
// Entering the bank's receipt of collection documents, and undoing it: the documents, their
// items and the meters' bill rows (or, for an earlier period, the archived rows) are marked.
#include "collection/collection_store.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

namespace ravik {

class Db;

struct ReceiptInput {
    QDate receiptDate;     // HDRQ of documents and items, SFRQ of bill rows
    int handlingFee = 0;   // SXF
    QString receivingBank; // ZRYH of documents and items
    QString operatorName;  // HDLRY
};

extern const char* const kNoReceivingBank;     // "未选收款银行！"
extern const char* const kAlreadyReceived;     // the document came back on another workstation

// A bill row a receipt left as it was because it was no longer in collection (SFBZ 7) when the
// receipt came: paid at the counter or by the bank meanwhile, so the customer has paid twice.
struct PassedOverBill {
    QString item;   // the item's number, "W010(2)"
    QString meter;  // SBBH
    QVariant state; // the row's SFBZ
};
// The lines that tell the clerk which bill rows were left and that the payment is double.
QString passedOverText(const std::vector<PassedOverBill>& rows);

struct ReceiptResult {
    int documents = 0;
    std::vector<PassedOverBill> passedOver;
};

// The receipt of one document (the receipt screen's current one). Refuses an empty receiving
// bank and a document already received. Clears the marks of the unreturned documents after.
ReceiptResult ReceiveDocument(Db& db, const CollectionPeriod& period, qint64 documentRid, const ReceiptInput& input,
                              const QDate& today);
// One receipt for every unreturned, marked document of the period's table; answers how many.
// Clears every mark of the table after.
ReceiptResult ReceiveMarkedDocuments(Db& db, const CollectionPeriod& period, const ReceiptInput& input, const QDate& today);
// "取消退出": clears the marks of the unreturned documents (unreturnedOnly) or of all of them.
void clearDocumentMarks(Db& db, const CollectionPeriod& period, bool unreturnedOnly);

// Undoes a receipt: the document's HDRQ and its items' HDRQ, HDBZ (0) and ZRYH are cleared.
// The document's other receipt columns and the bill rows stay as they are.
void UndoReceipt(Db& db, const CollectionPeriod& period, qint64 documentRid);

// The charge states of the collection bill rows of a receipt's meters as the receipt found them,
// read under the rows' locks: a row at 7 then and no longer at 7 when an item of it comes was
// marked by the receipt itself (a continued document holds a meter twice), not paid meanwhile.
class CollectionStatesAtStart {
public:
    // Locks and reads the collection bill rows of those meters not read before (a row keeps the
    // state it had when first read).
    void take(Db& db, const QStringList& meters);
    bool wasInCollection(qint64 rid) const { return inCollection_.value(rid, false); }

private:
    QSet<QString> meters_;
    QHash<qint64, bool> inCollection_;
};

// The bill row of a received item (the first collection row of the meter): for the current
// month it takes the item's payment method as its charge state and the receipt date as its
// payment date; for an earlier period the archived row of that month (charge state 7, read from
// 60 days before the period or from its start) takes the charge state, and with the wider window
// also today as its payment date, while the current bill row is left as it is. No bill row:
// nothing changes. A current bill row no longer at 7 is left as it was; when it was not at 7
// either as the receipt began (`start`, taken for the meter before), it was paid meanwhile and
// its state is the answer, so the receipt can name it.
std::optional<QVariant> markCollectedBillRow(Db& db, const CollectionPeriod& period, const QString& meter, const QVariant& skfs,
                                             const QDate& receiptDate, const QDate& today, bool fromSixtyDaysBefore,
                                             const CollectionStatesAtStart& start);

// Flips a document's mark ("1"/"0", NULL counting as "0") and answers the new mark.
QString toggleDocumentMark(Db& db, const CollectionPeriod& period, qint64 documentRid);

// The receiving-bank codes of the drop-down, and the name and account of the first bank
// with a receiving code (nullopt when none).
QStringList receivingBankCodes(Db& db);
struct BankAccount {
    QString name;
    QString account;
};
std::optional<BankAccount> receivingBankAccount(Db& db, const QString& receivingCode);

} // namespace ravik
