#pragma once
// The period list: "yyyymm" texts from the current month back to 199711, newest first.
#include <QDate>

class QComboBox;

namespace ravik {

// Fills the box with the periods up to today's month (from Clock::instance()) and shows
// the current period as its text.
void FillMonthList(QComboBox* box);
// The same for the month of `today`.
void FillMonthList(QComboBox* box, const QDate& today);

} // namespace ravik
