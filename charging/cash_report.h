#pragma once
// The counter cash report over the cash journal of a period: the status values (cash and cheque
// counts and amounts, the collected fees, the total) by station, payment kind or operator, the
// row list, the summary by water-use type in djpb, the report variables, the worksheet export,
// the journal search and the removal of cancelled rows. The month table is the start date's.
#include "core/db/db.h"

#include <QDate>
#include <QStringList>

namespace ravik {

struct ListQuery;

struct CashPeriod {
    QDate start, end; // both days included
    QString departmentCode;
    int month() const { return start.month(); }
    QString journal() const;
};

enum class PaymentKindChoice { Cash, Cheque, All };   // RadioGroup1
enum class StationChoice { All, One, Two };           // ComboBox1: 全部, 一号线, other texts

struct CashStatus {
    QString cashCount = QStringLiteral("0"), cashAmount = QStringLiteral("0.00");
    QString chequeCount = QStringLiteral("0"), chequeAmount = QStringLiteral("0.00");
    QString collected = QStringLiteral("0.00"), total = QStringLiteral("0.00");
};

StationChoice StationChoiceOf(const QString& text);
QStringList CashOperators(Db& db, const CashPeriod& p); // "全部" first
// At opening.
CashStatus OpeningCashStatus(Db& db, const CashPeriod& p);
// On a station or payment-kind choice; on an operator choice (empty: all).
CashStatus StationCashStatus(Db& db, const CashPeriod& p, StationChoice station);
CashStatus OperatorCashStatus(Db& db, const CashPeriod& p, const QString& operatorName);
ListQuery OpeningRows(Db& db, const CashPeriod& p);
ListQuery StationRows(Db& db, const CashPeriod& p, PaymentKindChoice kind, StationChoice station);
ListQuery OperatorRows(Db& db, const CashPeriod& p, const QString& operatorName);
ListQuery CashDetailRows(Db& db, const CashPeriod& p); // the data set "xjmx"
ListQuery SearchCashRecords(Db& db, const CashPeriod& p, const QString& text); // nullopt-like: empty sql for ""

// Empties djpb and refills it by water-use type with a totals row, in one transaction holding
// the table's lock; returns the report data set's statement (rows with ssje > 0).
QString RefreshCashByType(Db& db, const CashPeriod& p);

// "TJSD", "SL", "JE", "SL1", "JE1", "JE2", "JE3" and "报表标题"; empty for others.
QString CashReportVariable(const QString& name, const CashPeriod& p, const CashStatus& s, const QString& title);

// The fifteen columns of the period's rows (every office, cancelled included) to
// "txt/现金清单导出.xls"; returns the file's path.
QString ExportCashList(Db& db, const CashPeriod& p, const QString& programFolder);

// Writes the invoice number (FPBH) or receipt number (WSFP) a clerk typed into a journal row the
// list showed (`loaded`, keyed by lower-case column, with its rid), and no other column: in one
// transaction that re-reads the row under its lock and refuses, with a UserError, a row gone or
// one whose amounts or cancellation changed since the list read it, a text longer than the
// column, and a number another journal row of the department's month carries (named, as the
// payment refuses it; the journal's lock makes a second edit at the same moment wait and then
// find the number taken), and a number the row's counter station is still to issue (its next
// number or a later one: the station's payments would issue it again). An empty text clears the
// number.
void SaveJournalNumber(Db& db, const QString& journal, const QVariantMap& loaded, const QString& column, const QString& text);

// Deletes the journal row when it is cancelled; false (nothing done) otherwise.
bool DeleteCancelledRow(Db& db, const CashPeriod& p, const QVariant& rid);

} // namespace ravik
