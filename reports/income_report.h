#pragma once
// The monthly income report: a fixed sheet of figures, each held by the name of its field on the
// window, computed from the month journals and the bill rows, carried into the year to date from
// last month's saved report, saved per office and month in SPPB and printed.
#include "core/db/db.h"

#include <QHash>
#include <QStringList>
#include <array>

namespace ravik {

// Field names of the sheet.
namespace income {
struct SlotFields {
    const char *name, *price, *monthVolume, *ytdVolume, *monthAmount, *ytdAmount;
};
extern const std::array<SlotFields, 18> kSlots;
extern const SlotFields kFire; // 消防分摊水费
// Total row; late fee and installation fee (month, YTD).
extern const char *const kTotalMonthVolume, *const kTotalMonthAmount, *const kTotalYtdVolume, *const kTotalYtdAmount;
extern const char *const kLateFee, *const kLateFeeYtd, *const kInstallation, *const kInstallationYtd;
// Indicators, month and YTD fields, in sheet order: volume read, recovery rate, new, reused,
// relocated, changed, removed, in use, public, residential.
extern const std::array<std::pair<const char*, const char*>, 10> kIndicators;
enum Indicator { VolumeRead, RecoveryRate, NewMeters, Reused, Relocated, Changed, Removed, InUse, Public, Residential };
// Arrears rows: left block rows 1-3 then right block rows 1-3, each name, months, volume, amount.
struct ArrearsFields {
    const char *name, *months, *volume, *amount;
};
extern const std::array<ArrearsFields, 6> kArrears;
// Every field that holds a number (all but the names).
QStringList numericFields();
} // namespace income

extern const char* const kCompanyOffice; // "供水有限公司办公室": office code "1", the whole company
extern const char* const kPreviousMonthNotSaved;

struct IncomeSheet {
    QHash<QString, QString> fields; // by field name
    QStringList remarks;            // Memo1, up to five lines
    QStringList footnote;           // Memo2

    QString text(const char* field) const { return fields.value(QString::fromLatin1(field)); }
    void set(const char* field, const QString& text) { fields.insert(QString::fromLatin1(field), text); }
    // The field's number; a text that is no number throws UserError naming it. Empty counts as 0.
    double number(const char* field) const;
};

// A fresh sheet as the window opens: zeros, empty slot names, the fire price 1.38, the footnote of
// office 2.
IncomeSheet NewIncomeSheet();

// Office code, document number and footnote for an office name; false when the name is none of them.
bool SelectIncomeOffice(const QString& officeName, QString& officeCode, int& documentNumber, QStringList& footnote);

struct IncomeComputeResult {
    bool previousMonthMissing = false; // the year to date was left as it was
};

// Computes the month's figures for the office ("1": the whole company), then the year to date and
// the totals. Throws UserError on a database error or a typed figure that is no number.
IncomeComputeResult IncomeReportCompute(Db& db, IncomeSheet& sheet, const QString& office, int year, int month, const QDate& today);
// Builds the YTD figures on last month's saved report; in January they are the month's figures.
IncomeComputeResult IncomeReportYearToDate(Db& db, IncomeSheet& sheet, const QString& office, int year, int month);
void IncomeReportTotals(IncomeSheet& sheet);

// Saves the sheet as the office's report of the month (overwriting a saved one), all fields checked
// first, under the table's lock.
void IncomeReportStore(Db& db, const IncomeSheet& sheet, const QString& office, const QString& officeName,
                       int documentNumber, int year, int month);

// "二00九年三月份".
QString ChinesePeriod(int year, int month);

} // namespace ravik
