#pragma once
// The customer query by type: the department's bill rows of a water-use type, customer type and
// meter size, with their number, volume and amount due.
#include "core/db/db.h"

namespace ravik {

extern const char* const kAllText; // "全部"

struct CustomerQuery {
    QString where; // conditions on sf, always with the department
    Binds binds;
    bool wholeUnits = false; // the unpaid rows of one customer type: count and volume rounded to units
};

// Turns the three criteria texts into conditions. A type or customer-type name that no row has means
// all of them; an empty type text finds nothing; a size that is not a number throws UserError.
CustomerQuery BuildCustomerQuery(Db& db, const QString& department, const QString& typeText, const QString& customerTypeText,
                                 const QString& sizeText, bool unpaidOnly);

struct CustomerSummary {
    QString count = QStringLiteral("0");
    QString volume = QStringLiteral("0");
    QString amount = QStringLiteral("0");
};
CustomerSummary SummariseCustomers(Db& db, const CustomerQuery& query);

} // namespace ravik
