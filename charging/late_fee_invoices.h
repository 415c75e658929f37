#pragma once
// Late-fee invoices of VAT customers (SKFS 4): their water charge is on the VAT invoice, so a
// water invoice carries only the month's late fee, fire water and removal fee, numbered from
// BMWYFP like the collection invoices.
#include "core/filter/filter_queries.h"
#include "core/text/money.h"
#include "printing/charge_row.h"
#include "printing/month_range.h"
#include "printing/water_invoice.h"

namespace ravik {

class Db;

namespace late_fee_invoices {

// xfje + xfqf + znj + czf, summed as floating values, read as a four-decimal amount.
Money LateFeeTotal(const ChargeRow& item);
// The VAT items of the month range with such charges, by document number.
PagedListQuery ListSql(int month);
// The marked VAT items of the table, whatever their charges and date.
QList<ChargeRow> PickedItems(Db& db, const QString& departmentCode, int month);
// Re-reads the picked item under its lock and, while it is still a picked VAT item with a charge
// to invoice, stores a number claimed from BMWYFP on it (mark cleared) and on the meter's VAT bill
// row of its department, commits, then prints one sheet of what the item now holds. False when
// passed over; a print failing after the commit throws DocumentNotPrinted (the item keeps the number).
bool PrintLateFeeInvoice(Db& db, const QString& departmentCode, int month, const ChargeRow& item,
                         WaterInvoiceOptions options, QString& box);

} // namespace late_fee_invoices
} // namespace ravik
