#pragma once
// The one-box customer search over the bill rows of the operator's department, shared by the
// customer maintenance window, the customer browser, the text-message window and the counter
// screen. The kind of match follows the text's length in GBK bytes; each window's variant only
// changes which columns a length searches.
//
//   QStringList& history = appContext().SearchHistory;
//   if (auto q = SearchCustomers(db, SearchVariant::Maintenance, text, appContext().DepartmentCode, history))
//       list->run(*q);           // std::nullopt: the list stays as it was
//   fillSearchHistoryList(box, history);
#include "core/filter/filter_queries.h"

#include <QStringList>
#include <optional>

class QComboBox;

namespace ravik {

enum class SearchVariant {
    Maintenance,  // customer maintenance window: every column, pinyin code and mobile included
    Browser,      // customer browser: without the pinyin code and the mobile
    TextMessages, // text-message window: as the browser, only rows with a mobile
    Counter,      // counter screen: as the maintenance window, but six bytes skip the pinyin code
};

inline constexpr int kSearchHistorySize = 50;

// Slot 1 (index 0) takes the text; the others move down one and the 50th is dropped. The same
// text may stand in several slots. A history of another size is first brought to 50 slots.
void pushSearchHistory(QStringList& history, const QString& text);

// The statement a search text gives in a variant, or nullopt when the text searches nothing
// (empty, or one or two bytes that are not all digits). The text always travels as a parameter;
// a wildcard typed in it keeps its LIKE meaning. Text comparisons ignore letter case. A text with
// three characters in a row looks only at the rows the database's text index offers.
std::optional<ListQuery> customerSearchQuery(const Db& db, SearchVariant variant, const QString& text,
                                             const QString& department);

// The whole search: an empty text does nothing; any other is pushed into the history first,
// then its statement is answered (nullopt: the list stays as it was).
std::optional<ListQuery> SearchCustomers(const Db& db, SearchVariant variant, const QString& text,
                                         const QString& department, QStringList& history);

// On PostgreSQL a connection's first statement over a table or an index loads its description
// into the server process (tens of milliseconds for the text indexes of a search). A window that
// searches runs a search of each kind for a text no customer has, just after it opens, so that the
// clerk's first search finds them loaded. On SQLite it does nothing. A failure is left unsaid: the
// clerk's own search meets it again and says it.
void warmUpCustomerSearch(Db& db, SearchVariant variant, const QString& department);

// The rows of the department's first route (smallest route that holds rows, 0 when none) with
// positions below 500, by position: the list a customer window opens with.
ListQuery defaultCustomerList(Db& db, const QString& department);

// The rows of a route and department whose position lies within 200 of the given one.
ListQuery routeNeighbourhoodQuery(int route, int position, const QString& department);

// Refills a search box's drop-down list with the history slots, keeping the typed text.
void fillSearchHistoryList(QComboBox* box, const QStringList& history);

} // namespace ravik
