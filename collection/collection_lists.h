#pragma once
// The statements behind the document lists of the collection screens, and the counts and sums
// of their status bars.
#include "collection/collection_store.h"
#include "core/filter/filter_queries.h" // ListQuery: a statement with its parameters
#include "core/text/money.h"

#include <QDate>
#include <optional>

namespace ravik {

class Db;

// The current month of the login state (AppContext MonthStart), or the clock's month.
QDate loginMonthStart();

// Every document list of both screens can be read by pages.
// Receipt screen: at creation, unreturned documents built from 90 days before the login
// month's first day, by number; after a period change, unreturned documents from 30 days
// before the period, by date.
PagedListQuery receiptScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart);
PagedListQuery receiptScreenPeriodList(Db& db, const CollectionPeriod& period);
// The search of both screens: KHQC, KHYH, YHZH or WYDH contains the text.
PagedListQuery documentSearch(const CollectionPeriod& period, const QString& text);
// Receipt screen filter: unreturned documents of the login month within the amounts.
PagedListQuery receiptScreenAmountFilter(Db& db, const CollectionPeriod& period, const QDate& monthStart, Money from, Money to);
// Query screen: documents of the period (returned or not) by receipt date or number; at
// creation from 30 days before the login month.
PagedListQuery queryScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart);
PagedListQuery queryScreenPeriodList(Db& db, const CollectionPeriod& period, bool byNumber);
// Query screen filter: returned documents of the period within the amounts.
PagedListQuery queryScreenAmountFilter(Db& db, const CollectionPeriod& period, Money from, Money to);

// The receipt screen's item list of a document: its items and every item of its account.
ListQuery documentAndAccountItems(const CollectionPeriod& period, const QString& document, const QString& account);

// The receipt screen's worksheet of listed items (rids in list order): per item the meter
// ("表号：" + SBBH), name, address, this and last reading, use, volume and account
// ("账号：" + YHZH), each as its field's text; an empty field gives an empty cell whichever the
// back end, an empty meter number or name an empty cell without its prefix.
QList<QStringList> receiptItemSheet(Db& db, const CollectionPeriod& period, const QList<qint64>& items);

// Count and sum of SSJE of a set of documents; each stays empty when the aggregate is NULL.
struct Totals {
    QString count;
    QString amount;
};
// Marked documents built in the period (the sum through "0.00").
Totals markedDocumentTotals(Db& db, const CollectionPeriod& period);
// Unreturned documents built in the period (the sum through "0.00").
Totals unreturnedDocumentTotals(Db& db, const CollectionPeriod& period);

// The consistency check of a document list (in its order: its column nulls first, then rid) from
// the document `fromRid` on (0, or a document no longer there: from the first): the first
// document whose amount differs from its items' sum (both through "0.00"), its number and its
// row in the list; none when every one agrees. Documents without items are passed over. The
// database sums every document's items at once and names the documents whose sums differ at
// all; only those are compared here.
struct InconsistentDocument {
    qint64 rid = 0;
    QString number;
    int row = -1;
};
std::optional<InconsistentDocument> firstInconsistentDocument(Db& db, const CollectionPeriod& period, const PagedListQuery& list,
                                                              qint64 fromRid);

extern const char* const kDeleteReceivedRefusal; // the document came back meanwhile
// %1 the items that alone hold their bills (their bill rows carried on or marked collected) or
// stand in another month's table too.
extern const char* const kDocumentHoldsBillsAloneRefusal;

// Deletes a document with its items in one transaction; a bill row still in collection that
// no other unreturned document holds goes back to unpaid. A document received meanwhile is
// refused, and so is one holding an item that alone holds its bill or stands in another
// month's table too (see deleteItemsReleasingBills).
void deleteCollectionDocument(Db& db, const CollectionPeriod& period, qint64 documentRid);

} // namespace ravik
