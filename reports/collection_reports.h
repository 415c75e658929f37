#pragma once
// The collection reports: by payment method (sfpb), by water-use type and price (djpb), the invoice
// count (fppb), by receiving bank (yhpb2, yhpb1) and by bank and office (yhpb2). Journal sums are
// read through `journals` and the result table is written through `results` (the windows' two
// connections; one connection may serve both).
#include "reports/report_frame.h"

namespace ravik {

// Rebuilds sfpb: for every operating office its rows 现金收款, 委邮托收, 银行划款 and 小计, then 合计.
void PaymentMethodReportCompute(Db& journals, Db& results, const MonthRange& month);

// Rebuilds djpb: one row per water-use type with a water fee, and 合计. An empty office counts every
// department's payments.
void PriceReportCompute(Db& journals, Db& results, const QString& office, const MonthRange& month);

// Rebuilds fppb with the bank-debit payments of the department and those carrying surcharges.
void InvoiceCountReportCompute(Db& journals, Db& results, const QString& department, const MonthRange& month);

// Rebuilds yhpb2 (fee columns) and yhpb1 (collection methods) per receiving bank. An empty office
// counts every department's payments.
void BankReportCompute(Db& journals, Db& results, const QString& office, const MonthRange& month);

// Rebuilds yhpb2 per collection method, office "2".."8" and receiving bank, with subtotals and totals.
void BankOfficeReportCompute(Db& journals, Db& results, const MonthRange& month);

} // namespace ravik
