/*
 * Shows and prints one month's security fee for an office. It opens on the month of today's date
 * and afterwards computes the month picked in the period list. Each compute goes through wspb, the
 * table the sanitation and sewage windows also read, and the print selects from it again using
 * their common query.
 */
#include "reports/windows/security_fee_window.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "reports/surcharge_reports.h"
#include "reports/windows/sanitation_fee_window.h"

#include <QPushButton>

namespace ravik {

TForm399::TForm399(QWidget* parent)
    : ReportWindow(parent, "TForm399", QStringLiteral("治安费统计报表"), PeriodControl::List, false)
{
    const QString dept = appContext().DepartmentCode;
    fillOfficeList(officeCode_);
    enableOfficeList(dept == QLatin1String("1") || dept == QLatin1String("2"));
    run([&] { versionFlag_ = ReadVersionFlag(db()); });
    // The month's tables and its bounds both come from today.
    compute(MonthOf(Clock::instance().today()), false);

    // The month is chosen in the period list ("yyyymm") as in every other report window.
    connect(computeButton_, &QPushButton::clicked, this, [this] {
        MonthRange month;
        // The period text is parsed in a run of its own, so when that fails compute is not called
        // with a default month and wspb stays as it was.
        if (run([&] { month = MonthBounds(periodText()); }))
            compute(month, true);
    });
    connect(printButton_, &QPushButton::clicked, this, &TForm399::print);
}

void TForm399::compute(const MonthRange& month, bool computeButton)
{
    run([&] { SecurityReportCompute(db(), officeCode_, month, versionFlag_, computeButton); });
    // The office column shows the row label.
    run([&] {
        showRows(QString::fromLatin1(kWspbRows), {},
                 {{"WSFX", QStringLiteral("部门")},
                  {"YSS", QStringLiteral("已收户数"), Qt::AlignRight | Qt::AlignVCenter},
                  {"YSJE", QStringLiteral("金额"), Qt::AlignRight | Qt::AlignVCenter}});
    });
}

void TForm399::print()
{
    run([&] {
        const MonthRange picked = MonthBounds(periodText());
        // Built from numbers, so the month has no leading zero: year 2026 and month 3 give
        // 2026年3月份.
        const QString title = QStringLiteral("%1年%2月份").arg(picked.year).arg(picked.month) + computedOfficeName()
            + QStringLiteral("治安费统计报表");
        printReport(QStringLiteral("代收费报表.FR3"), {{"memo5", today()}, {"memo2", QStringLiteral("治安费项")}}, title,
                    QStringLiteral("frxDBDataset14"), datasetOf(db(), QString::fromLatin1(kWspbRows)));
    });
}

} // namespace ravik
