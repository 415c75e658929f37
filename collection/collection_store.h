#pragma once
// The collection documents (wyda<m>) and items (tsda<m>): periods, numbers, how a document
// finds its items, and the copy of a bill row into an item.
#include "core/db/db.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QSqlQuery;

namespace ravik {

// A collection period: the month tables it names and its bounds [start, end).
struct CollectionPeriod {
    int year = 0;
    int month = 0; // 1..12, names wyda<m> and tsda<m>
    QDate start;   // first day of the month
    QDate end;     // first day of the next month

    static CollectionPeriod ofDay(const QDate& day);
    // "yyyymm"; nullopt for any other text.
    static std::optional<CollectionPeriod> fromText(const QString& yyyymm);
    CollectionPeriod previous() const;
    QString documents() const { return monthTable(QStringLiteral("wyda"), month); }
    QString items() const { return monthTable(QStringLiteral("tsda"), month); }
    QString archive() const { return monthTable(QStringLiteral("dak"), month); }
    QString text() const; // "yyyymm"
};

// "W0" and the counter's number: 27 gives "W027".
QString collectionDocumentNumber(qint64 counter);
// "W027" and 2 give "W027(2)".
QString collectionItemNumber(const QString& document, int sequence);

// The condition that selects a document's items in tsda<m>: the item number begins with the
// document number immediately followed by "(", so W01 never takes the items of W010. Binds
// :itemprefix and :itemprefixlen into `binds`.
QString itemsOfDocumentCondition(const QString& document, Binds& binds, const QString& column = QStringLiteral("WYDH"));

// Takes the next document number from BMWYP of the department's office row, under a row lock
// inside the caller's transaction. A department without an office row is refused (every
// document would otherwise take the same numbers); a number too long for the document column
// is refused.
QString takeCollectionDocumentNumber(Db& db, const QString& departmentCode);
// `count` consecutive numbers at once (none for 0), as many single takes would give them.
QStringList takeCollectionDocumentNumbers(Db& db, const QString& departmentCode, int count);

// Keeps every other writer of a period's documents and items out until the transaction ends
// (SQLite: the transaction's write lock does it).
void lockCollectionTables(Db& db, const CollectionPeriod& period);

// The bill-row columns an item copies from sf when it is built.
const QStringList& itemColumnsFromBill();
// The item columns a carried item copies from last month's item (besides SFRQ).
const QStringList& itemColumnsCarried();

struct NewItem {
    QString number;    // W027(1)
    QString receivingBank; // BANKCODE.ZRYH of the row's bank; empty leaves it Null
    QDate built;       // SFRQ
    std::optional<QString> office; // bmdm; nullopt copies the bill row's BMDM
};
// Appends the item of the bill row `billRid` to tsda<m>, its SFBZ the row's state before it went
// into collection (0 for a row at 7). The bill row itself is not changed.
void insertItemFromBill(Db& db, const CollectionPeriod& period, qint64 billRid, const NewItem& item);
// The items of many bill rows built alike, in one statement, appended in the order given.
struct BillItem {
    qint64 billRid = 0;
    QString number;
    QString receivingBank;
};
void insertItemsFromBills(Db& db, const CollectionPeriod& period, const QDate& built,
                          const std::optional<QString>& office, const std::vector<BillItem>& items);

// The bill rows in collection (SFBZ 7) that stand on a document still out at the bank, of any
// period: an unreturned item of the same meter and reading day (the same bill) under an
// unreturned document of its month table. Such a row is never put on another document, or the
// payer would be collected twice. Answers rid -> the document's number; with `meters`, only
// the rows of those meters are looked at. Only rows paid by collection (SKFS 3 or 4) are looked
// at, unless `anyPaymentMethod`: a row's method may change while it stands on a document.
QHash<qint64, QString> billRowsOnUnreturnedDocuments(Db& db, const QStringList& meters = {}, bool anyPaymentMethod = false);

// Deletes the period's items that meet `condition` (a where over tsda<m>, with `binds`) and puts
// back to unpaid (SFBZ 0) every bill row still in collection (SFBZ 7) that one of them held and
// no other unreturned document holds: with no item left to collect it, the month-end would clear
// what it owes. An unreturned item whose bill no row in collection holds (the month-end carried
// the row on, or its receipt was undone) is all that holds what its payer owes, and one that
// stands in another month's table too (carried by the bookkeeping) is what a second bookkeeping
// run carries again: the deletion of either is refused (UserError `refusal`, its %1, if any,
// the item numbers). Inside the caller's transaction, the meters' bill rows locked till its end;
// answers the rows put back.
QList<qint64> deleteItemsReleasingBills(Db& db, const CollectionPeriod& period, const QString& condition, const Binds& binds,
                                        const QString& refusal);

// BANKCODE.ZRYH of the bank whose CODE is `code` (the first such row); empty when none.
QString receivingBankOf(Db& db, const QString& code);

// The bill rows of one payer account as a query under row locks read them (it selects rid,
// KHQC, KHYH in that order): each row's rid and bank, and the first row's holder and bank.
struct PayerRows {
    std::vector<std::pair<qint64, QString>> rows;
    QVariant holder;
    QVariant bank;
};
PayerRows readPayerRows(QSqlQuery& query);

// The count and the sums of `columns` over exactly these bill rows (those the caller holds
// under their row locks), so a document sums what it carries; no row gives count 0 and Null sums.
struct BillSums {
    int count = 0;
    QHash<QString, QVariant> sums;
};
BillSums sumBillRows(Db& db, const std::vector<qint64>& rids, const QStringList& columns);

// Appends a document to wyda<m>: its number and item count, the payer's holder and bank, the
// account and the bank's receiving bank (an empty one stays Null), the day, and the sums.
void insertCollectionDocument(Db& db, const CollectionPeriod& period, const QString& number, int count,
                              const PayerRows& payer, const QString& account, const QString& receivingBank,
                              const QDate& day, const QList<std::pair<QString, QVariant>>& sums);
// Many documents of one day in one statement, in the order given; every one names the same sums.
struct NewDocument {
    QString number;
    int count = 0;
    PayerRows payer;
    QString account;
    QString receivingBank;
    QList<std::pair<QString, QVariant>> sums;
};
void insertCollectionDocuments(Db& db, const CollectionPeriod& period, const QDate& day,
                               const std::vector<NewDocument>& documents);

// The sums a document carries; columns named as in wyda<m>.
inline const QStringList& documentSumColumns()
{
    static const QStringList c = {"BWHF", "ZNJ", "BYSF", "FJF", "WSCLF", "WSCQF", "WSCZNJ", "CZF", "AQF",
                                  "AQQF", "AQZNJ", "SSJE", "SSSL", "XFJE", "XFQF", "WSF", "WSQF", "WSZNJ"};
    return c;
}

} // namespace ravik
