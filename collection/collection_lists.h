#pragma once
// The statements behind the document lists of the collection screens, and the counts and sums
// of their status bars.
#include "collection/collection_store.h"
#include "core/filter/filter_queries.h" // ListQuery: a statement with its parameters
#include "core/text/money.h"

#include <QDate>

namespace ravik {

class Db;

// The current month of the login state (AppContext MonthStart), or the clock's month.
QDate loginMonthStart();

// Receipt screen: at creation, unreturned documents built from 90 days before the login
// month's first day, by number; after a period change, unreturned documents from 30 days
// before the period, by date.
ListQuery receiptScreenInitialList(Db& db, const CollectionPeriod& period, const QDate& monthStart);
ListQuery receiptScreenPeriodList(Db& db, const CollectionPeriod& period);
// The search of both screens: KHQC, KHYH, YHZH or WYDH contains the text.
PagedListQuery documentSearch(const CollectionPeriod& period, const QString& text);
// Receipt screen filter: unreturned documents of the login month within the amounts.
ListQuery receiptScreenAmountFilter(Db& db, const CollectionPeriod& period, const QDate& monthStart, Money from, Money to);
// The lists of the query screen (and the search) can be read by pages.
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

// The consistency check from row `from` of the listed documents (rids): the index of the first
// document whose amount differs from its items' sum (both through "0.00"), or -1. Documents
// without items are passed over.
int firstInconsistentDocument(Db& db, const CollectionPeriod& period, const QList<qint64>& documents, int from);

extern const char* const kDeleteReceivedRefusal; // the document came back meanwhile

// Deletes a document with its items in one transaction; bill rows keep their state. A document
// received meanwhile is refused.
void deleteCollectionDocument(Db& db, const CollectionPeriod& period, qint64 documentRid);

} // namespace ravik
