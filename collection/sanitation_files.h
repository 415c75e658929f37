#pragma once
// The two files for the municipal sanitation office, both about department "2": the fee list
// "XZ.TXT" (each sanitation customer's fee and whether it was collected, current or previous
// month) and the new-customer list "XZ1.TXT". Neither changes a table.
#include <QDate>
#include <QString>

class QWidget;

namespace ravik {

class Db;

// "0" the current month (sf), "1" the previous month (dak<previous month>, rows read or paid in
// the last 60 days).
enum class SanitationMonth { Current, Previous };

int CountSanitationCustomers(Db& db, SanitationMonth month, const QDate& today);
// Writes txt/XZ.TXT: the collected, not-collected and no-water sections, the totals line and
// the closing 0x10 line. Returns the path. Throws UserError.
QString WriteSanitationFeeList(Db& db, SanitationMonth month, const QDate& today);

int CountNewSanitationCustomers(Db& db);
// Writes txt/XZ1.TXT. Returns the path. Throws UserError.
QString WriteSanitationCustomerList(Db& db);

// The jobs of the customer maintenance window, with their questions: the fee list for the
// month in AppContext::MunicipalFileMonth, and the new-customer list.
void ExportSanitationFeeList(QWidget* parent = nullptr);
void ExportSanitationCustomerList(QWidget* parent = nullptr);

} // namespace ravik
