#pragma once
// The daily late-fee settlement: one day's late fee on every unpaid, overdue bill row of the
// bank-debit and cash customers, with the amount due recomputed, and the day's row in znjjl.
#include "core/text/money.h"

#include <functional>

namespace ravik {

class Db;

struct LateFeeSettlementOptions {
    int batchRows = 0; // rows charged per statement; 0: the back end's own size
};

struct LateFeeSettlementResult {
    bool ran = false; // false: the day had been settled already and nothing changed
    int rows = 0;     // rows charged
};

// Charges every row of sf with ZNYF > 0, SKFS 1 or 2 and SFBZ 0: fee = QFSL x SFDJ x
// lateFeeRate (at least minLateFee), ZNJ += fee as "0.00", SSJE recomputed; then appends the
// day's znjjl row. All of it is one transaction that first locks znjjl and re-checks that today
// has no row there, so a failed run charges nothing and two workstations never both charge the
// same day. progress gets 0..100 as rows are written. Throws DbError.
LateFeeSettlementResult SettleLateFees(Db& db, Money lateFeeRate, Money minLateFee,
                                       const std::function<void(int percent)>& progress = {},
                                       const LateFeeSettlementOptions& options = {});

// One row's new values, exposed for the tests of the arithmetic.
struct LateFeeRowValues {
    double QFSL = 0, SFDJ = 0, ZNJ = 0, SSSL = 0;
    double AQF = 0, AQQF = 0, AQZNJ = 0, WSCLF = 0, WSCQF = 0, WSCZNJ = 0, WSF = 0, WSQF = 0, WSZNJ = 0;
    double CZF = 0, FJF = 0, XFJE = 0, XFQF = 0;
};
struct LateFeeRowResult {
    Money znj;
    Money ssje;
};
LateFeeRowResult settleLateFeeRow(const LateFeeRowValues& row, Money lateFeeRate, Money minLateFee);

} // namespace ravik
