#pragma once
// The current month of the collection windows: [MonthStart, NextMonthStart) of the login state
// as dates, and the number of the month tables (tsda<m>) from the computer date.
#include <QDate>

namespace ravik {

struct DocumentMonth {
    QDate start, end; // end exclusive
    int month = 1;    // 1..12, names the month tables
};

// Read when a window opens; a login state without the month texts falls back to the month of
// the computer date.
DocumentMonth CurrentDocumentMonth();

} // namespace ravik
