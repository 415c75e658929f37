/*
 * Runs the invoice count for a month, then shows table fppb in the grid, one row per payment kind.
 * The constructor counts the current month at once, while the button takes its month from the
 * period list. Printing computes nothing and reads fppb again in the same rid order as the grid.
 */
#include "reports/windows/invoice_count_window.h"

#include "core/app_context.h"
#include "core/platform/clock.h"
#include "reports/collection_reports.h"

#include <QComboBox>
#include <QPushButton>

namespace ravik {

TForm43::TForm43(QWidget* parent)
    : ReportWindow(parent, "TForm43", QStringLiteral("按发票数量统计报表"), PeriodControl::List, true)
{
    computeButton_->setObjectName(QStringLiteral("BitBtn3"));
    printButton_->setObjectName(QStringLiteral("BitBtn1"));
    exitButton_->setObjectName(QStringLiteral("BitBtn2"));
    fillOfficeList(officeCode_);
    // The month's table and its bounds both come from today.
    count(MonthOf(Clock::instance().today()));
    enableOfficeList();

    connect(computeButton_, &QPushButton::clicked, this, &TForm43::computeClicked);
    connect(printButton_, &QPushButton::clicked, this, &TForm43::print);
}

bool TForm43::count(const MonthRange& month)
{
    // The department comes from the application context, not from officeCode_. When the
    // computation fails, run has already shown the message and the grid keeps its old rows.
    if (!run([&] { InvoiceCountReportCompute(db2(), db(), appContext().DepartmentCode, month); }))
        return false;
    return run([&] {
        showRows(QStringLiteral("select SFFS,FPSL,WSSL from fppb order by rid"), {},
                 {{"SFFS", QStringLiteral("收款方式")},
                  {"FPSL", QStringLiteral("发票票数"), Qt::AlignRight | Qt::AlignVCenter},
                  {"WSSL", QStringLiteral("代收票数"), Qt::AlignRight | Qt::AlignVCenter}});
    });
}

// Always the current department: the list is set back to it, and only the service centre may
// choose another office for the printed title.
void TForm43::computeClicked()
{
    MonthRange month;
    // A UserError for the typed month ends the click here, before the office list or officeCode_
    // is touched.
    if (!run([&] { month = MonthBounds(periodText()); }))
        return;
    run([&] { fillOfficeList(appContext().DepartmentCode); });
    // fillOfficeList changes only the list and never officeCode_, so the code is set back
    // separately.
    officeCode_ = appContext().DepartmentCode;
    if (!appContext().ServiceCentreFlag)
        officeBox_->setEnabled(false);
    count(month);
}

void TForm43::print()
{
    const QString title = allOfficesChosen() ? periodTitle(periodText()) + QStringLiteral("发票使用统计报表")
                                             : periodTitle(periodText()) + officeText() + QStringLiteral("发票使用统计报表");
    run([&] {
        printReport(QStringLiteral("发票使用统计报表.FR3"), {{"memo5", today()}}, title, QStringLiteral("frxDBDataset14"),
                    datasetOf(db(), QStringLiteral("select SFFS,FPSL,WSSL from fppb order by rid")));
    });
}

} // namespace ravik
