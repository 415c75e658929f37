#include "core/ui/month_list.h"

#include "core/platform/clock.h"

#include <QComboBox>

namespace ravik {

namespace {

constexpr int kFirstPeriod = 199711; // November 1997, the oldest period

QString periodText(int year, int month)
{
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

} // namespace

void FillMonthList(QComboBox* box) { FillMonthList(box, Clock::instance().today()); }

void FillMonthList(QComboBox* box, const QDate& today)
{
    int y = today.year();
    int m = today.month();
    const QString current = periodText(y, m);
    QStringList periods{current};
    // A comparison rather than a search for "199710": a clock before November 1997 gives
    // one entry instead of an endless walk back.
    for (;;) {
        if (--m == 0) {
            m = 12;
            --y;
        }
        if (y * 100 + m < kFirstPeriod)
            break;
        periods.append(periodText(y, m));
    }
    box->clear();
    box->addItems(periods);
    box->setCurrentIndex(0);
    if (box->isEditable())
        box->setEditText(current);
}

} // namespace ravik
