#pragma once
// Month-end carry-forward: archives every bill row of sf into dak<m>, carries the unpaid amounts
// of unpaid rows forward as arrears with late fees, and resets every row for the new month.
#include "core/text/money.h"

#include <QDate>
#include <QString>
#include <functional>

namespace ravik {

class Db;

namespace month_end_text {
inline const QString kAlreadyCarried = QStringLiteral("数据已结转，请不要进行多次结转！");
inline const QString kBackupFirst = QStringLiteral("结转之前请先备份选择确认已备份继续结转或取消退出！");
inline const QString kConfirm = QStringLiteral("选择确认结转或取消退出！");
inline const QString kDone = QStringLiteral("结转成功！");
} // namespace month_end_text

// Settings rows read by the carry-forward, each the first row of its kind whatever its department.
struct MonthEndSettings {
    Money rate;                     // 滞纳金率 as a percentage, divided by 100 (MT "5" gives 0.05)
    bool waterLateFee = false;      // 水费滞纳金 "是"
    bool sewageLateFee = false;     // 排污费滞纳金
    bool sanitationLateFee = false; // 卫生费滞纳金
    bool securityLateFee = false;   // 治安费滞纳金
};
// Throws UserError when the rate row holds a text that is not a number.
MonthEndSettings ReadMonthEndSettings(Db& db);

// The month archived by a run on that day: before the 15th the previous month.
struct ArchiveMonth {
    int year = 0;
    int month = 0; // 1..12
};
ArchiveMonth archiveMonthFor(const QDate& today);

// True when the month has been carried already: the sum of this month's water fees is 0, or the
// carried-month marker (the base row "已结转月份", MT "yyyy-MM") names the month a run today would
// archive. Rows in credit keep their water fee through a carry, so the sum alone lets a second
// run through.
bool MonthAlreadyCarried(Db& db);

// The refusal while bill rows are out at a bank (SFBZ 6, sent in a debit file, return not
// posted): how many and of which banks, and what to do first. Empty when none is out. A carry
// would reset those rows, and their return could then never be posted.
QString RowsOutAtTheBank(Db& db);

struct MonthEndOptions {
    bool reprice = false;                // re-price every row from the code tables afterwards
    std::function<void(int)> progress;   // 0..100, 100 once saved; an exception thrown here aborts the run
    std::function<void()> saving;        // just before the commit, which gives the window no moment
};

// Runs the whole carry in one transaction (all or nothing), dated by Clock::instance(), and
// records the carried month. Throws UserError(kAlreadyCarried) when the month has been carried
// already, the text of RowsOutAtTheBank while rows are out at a bank (both checked under the lock
// of sf, which a second run and a debit file also take), or the database's message.
void CarryForwardMonth(Db& db, const MonthEndSettings& settings, const MonthEndOptions& options = {});

} // namespace ravik
