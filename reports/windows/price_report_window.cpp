/*
 * Computes one month's charges per price for one office or for all, then shows the rows of table
 * djpb and prints from the same table. The constructor computes once for the current department,
 * and later computations start from the button. Printing reads djpb as it stands and does not
 * compute.
 */
#include "reports/windows/price_report_window.h"

#include "reports/collection_reports.h"

#include <QPushButton>

namespace ravik {

namespace {
// Rows without a price go to the bottom, since some databases put nulls first in descending order.
// The grid leaves bmdm out, but the all-offices printout receives it.
const char* const kRows = "select YSXZ,BYYS,YSDJ,FJF,WSCLF,WSCZNJ,CZF,AQF,AQZNJ,ZNJ,WSF,WSZNJ,XFJE,SSJE,BYSF,bmdm from djpb "
                          "order by YSDJ desc nulls last";
}

TForm40::TForm40(QWidget* parent)
    : ReportWindow(parent, "TForm40", QStringLiteral("按价格统计报表"), PeriodControl::List, true)
{
    fillOfficeList(officeCode_);
    enableOfficeList();
    // Relies on the base constructor, which has set officeCode_ and filled the month list by now.
    compute(officeCode_);

    // An empty office code computes every department.
    connect(computeButton_, &QPushButton::clicked, this, [this] { compute(allOfficesChosen() ? QString() : officeCode_); });
    connect(printButton_, &QPushButton::clicked, this, &TForm40::print);
}

void TForm40::compute(const QString& office)
{
    // MonthBounds is called inside the work, so a UserError about the month is shown like any
    // other failure and PriceReportCompute is not entered.
    if (!run([&] { PriceReportCompute(db2(), db(), office, MonthBounds(periodText())); }))
        return;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    run([&] {
        // Columns are matched by field name, so their order here need not follow the select list.
        showRows(QString::fromLatin1(kRows), {},
                 {{"YSXZ", QStringLiteral("用户性质")},
                  {"BYYS", QStringLiteral("用水量(方)"), right},
                  {"YSDJ", QStringLiteral("水价(元)"), right},
                  {"BYSF", QStringLiteral("水费(元)"), right},
                  {"WSCLF", QStringLiteral("排污费(元)"), right},
                  {"WSCZNJ", QStringLiteral("排污滞纳(元)"), right},
                  {"AQF", QStringLiteral("治安费(元)"), right},
                  {"AQZNJ", QStringLiteral("治安滞纳(元)"), right},
                  {"ZNJ", QStringLiteral("违约金(元)"), right},
                  {"CZF", QStringLiteral("拆装费(元)"), right},
                  {"WSF", QStringLiteral("卫生费(元)"), right},
                  {"WSZNJ", QStringLiteral("卫生滞纳(元)"), right},
                  {"FJF", QStringLiteral("附加费(元)"), right},
                  {"XFJE", QStringLiteral("消防费(元)"), right},
                  {"SSJE", QStringLiteral("实收金额"), right}});
    });
}

void TForm40::print()
{
    const bool all = allOfficesChosen();
    const QString title = all ? periodTitle(periodText()) + QStringLiteral("各营业所收费月统计报表")
                              : periodTitle(periodText()) + officeText() + QStringLiteral("收费月统计报表");
    // One office prints the amount collected as water fee, removal fee and late fee.
    const QString sql = all ? QString::fromLatin1(kRows)
                            : QStringLiteral("select YSXZ,BYYS,YSDJ,WSCLF,AQF,WSF,BYSF,CZF,ZNJ,BYSF+CZF+ZNJ as SSJE from djpb "
                                             "order by YSDJ desc nulls last");
    run([&] {
        printReport(QStringLiteral("按性质统计报表.FR3"), {{"memo21", today()}}, title, QStringLiteral("frxDBDataset14"),
                    datasetOf(db(), sql));
    });
}

} // namespace ravik
