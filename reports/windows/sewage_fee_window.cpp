/*
 * Shows and prints one month's sewage-treatment fee for an office, with the route beside each row.
 * Opening the window and pressing the compute button take the same path: compute fills wspb for
 * the listed month, then reloads the grid. The print reads wspb again through the common query and
 * does not recompute.
 */
#include "reports/windows/sewage_fee_window.h"

#include "core/app_context.h"
#include "reports/surcharge_reports.h"
#include "reports/windows/sanitation_fee_window.h"

#include <QPushButton>

namespace ravik {

TForm539::TForm539(QWidget* parent)
    : ReportWindow(parent, "TForm539", QStringLiteral("污水处理费统计报表"), PeriodControl::List, false)
{
    const QString dept = appContext().DepartmentCode;
    fillOfficeList(officeCode_);
    enableOfficeList(dept == QLatin1String("1") || dept == QLatin1String("2"));
    compute();

    connect(computeButton_, &QPushButton::clicked, this, &TForm539::compute);
    connect(printButton_, &QPushButton::clicked, this, &TForm539::print);
}

void TForm539::compute()
{
    // Parsing the month and computing share one run, so a period that cannot be parsed stops
    // before SewageReportCompute is called.
    run([&] { SewageReportCompute(db(), officeCode_, MonthBounds(periodText())); });
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    run([&] {
        showRows(QString::fromLatin1(kWspbRows), {},
                 {{"WSFX", QStringLiteral("排污费项"), right},
                  {"YSJE", QStringLiteral("已收金额(元)"), right},
                  {"YSS", QStringLiteral("已收户数"), right},
                  {"XLBH", QStringLiteral("线路"), right}});
    });
}

void TForm539::print()
{
    const QString title = periodTitle(periodText()) + computedOfficeName() + QStringLiteral("污水处理费统计报表");
    run([&] {
        printReport(QStringLiteral("代收费报表.FR3"), {{"memo5", today()}, {"memo2", QStringLiteral("污水处理费")}}, title,
                    QStringLiteral("frxDBDataset14"), datasetOf(db(), QString::fromLatin1(kWspbRows)));
    });
}

} // namespace ravik
