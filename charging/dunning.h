#pragma once
// Dunning notices for the unpaid bill rows of a route: bank-debit customers (two notices per
// sheet, "报表/催收通知单.FR3") and cash customers (one per sheet, "报表/现金通知单.FR3").
#include "printing/charge_row.h"

#include <QDate>
#include <QString>
#include <optional>

namespace ravik {

class Db;
class Report;

enum class DunningKind { Bank, Cash };

struct DunningContext {
    QDate date;            // decoded when the window opened
    QString phone, address, name; // BMDH, BMDZ, BMMC
};

// The listed rows of a route and their count.
QString DunningListSql(DunningKind kind);
QString DunningTemplate(DunningKind kind);
int DunningQueueLimit(DunningKind kind); // a tick prints while fewer jobs than this wait

// From-month and cut-off month of a bank notice.
struct DunningMonths {
    int from = 0, cutOff = 0;
};
DunningMonths MonthsOwed(int month, int monthsOverdue);

// One printed sheet: the bank notice's upper row and its lower row (none: the lower notice is
// emptied), or the cash notice's row. Throws UserError for a missing template or object.
void PrintBankSheet(const DunningContext& c, const ChargeRow& upper, const std::optional<ChargeRow>& lower);
void PrintCashSheet(const DunningContext& c, const ChargeRow& row, const QDate& printedOn);

} // namespace ravik
