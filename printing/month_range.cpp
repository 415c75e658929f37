#include "printing/month_range.h"

#include "core/app_context.h"
#include "core/platform/clock.h"

namespace ravik {

DocumentMonth CurrentDocumentMonth()
{
    const QDate today = Clock::instance().today();
    DocumentMonth r;
    r.month = today.month();
    r.start = QDate::fromString(appContext().MonthStart, QStringLiteral("yyyy-M-dd"));
    r.end = QDate::fromString(appContext().NextMonthStart, QStringLiteral("yyyy-M-dd"));
    if (!r.start.isValid() || !r.end.isValid()) {
        r.start = QDate(today.year(), today.month(), 1);
        r.end = r.start.addMonths(1);
    }
    return r;
}

} // namespace ravik
