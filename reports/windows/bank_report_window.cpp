/*
 * Computes one month's collections per bank and shows them in two grids, fees from yhpb2 on the
 * first tab and payment methods from yhpb1 on the second. A single compute() serves both tabs: it
 * runs the computation for an office and the chosen period, then showResult() fills both grids.
 * Each tab has its own print method, which queries the tables again with the same SQL constants as
 * the grids. The constructor computes once before it connects the buttons, so the window does not
 * open empty.
 */
#include "reports/windows/bank_report_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "reports/collection_reports.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {
// The grid shows only part of these columns; the rest, such as CODE and BMDM, reach the printed
// report, whose dataset is built from the same text. Rows come with the smallest SSJE first.
const char* const kFeeRows = "select ZYYH,BYYS,BYSF,WSCLF,WSCZNJ,CZF,AQF,AQZNJ,ZNJ,WSF,WSZNJ,FJF,SSJE,xfje,CODE,BH,BMDM,XH,BM "
                             "from yhpb2 order by SSJE";
const char* const kMethodRows = "select ZYYH,YJSF,WYTS,SKFP,HJ,YHKK,CODE from yhpb1 order by HJ";
}

TForm42::TForm42(QWidget* parent)
    : ReportWindow(parent, "TForm42", QStringLiteral("按银行统计报表"), PeriodControl::List, true)
{
    forms::withoutTitleButtons(this);
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    periodGroup_->setTitle(QStringLiteral("输入统计月份"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    // The frame leaves the top layout before it becomes a tab page, because the tab widget then
    // manages its place and size.
    topLayout()->removeWidget(framePage());
    tabs_->addTab(framePage(), QStringLiteral("收费明细"));
    auto* second = new QWidget(tabs_);
    // The base window supplies one grid, which stays on the first tab, so the second page needs a
    // grid and buttons of its own.
    grid2_ = makeGrid("DBGridEh2", second);
    auto* print2 = forms::button(QStringLiteral("打印"), "TeThemeButton4", second);
    auto* exit2 = forms::button(QStringLiteral("退出"), "TeThemeButton6", second);
    auto* side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(print2);
    side->addWidget(exit2);
    auto* l = new QHBoxLayout(second);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid2_, 1);
    l->addLayout(side);
    tabs_->addTab(second, QStringLiteral("收款方式"));
    topLayout()->addWidget(tabs_);

    fillOfficeList(officeCode_);
    enableOfficeList(appContext().ServiceCentreFlag);
    // The first computation is for officeCode_ whatever the list shows; the choice of all offices
    // is looked at only when the button is pressed.
    compute(officeCode_);

    // An empty office code is how this window asks for all offices.
    connect(computeButton_, &QPushButton::clicked, this, [this] { compute(allOfficesChosen() ? QString() : officeCode_); });
    connect(printButton_, &QPushButton::clicked, this, &TForm42::printFees);
    connect(print2, &QPushButton::clicked, this, &TForm42::printMethods);
    connect(exit2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm42::compute(const QString& office)
{
    // Both grids are refilled only after a successful computation, so a failure does not replace
    // the rows on show.
    if (run([&] { BankReportCompute(db2(), db(), office, MonthBounds(periodText())); }))
        run([&] { showResult(); });
}

void TForm42::showResult()
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const GridStyle style{.alternate = true, .footer = true};
    // This call names no grid and fills the base window's; the call below passes grid2_ for the
    // second tab.
    showRows(QString::fromLatin1(kFeeRows), {},
             {{"ZYYH", QStringLiteral("入账单位")},
              {"BYYS", QStringLiteral("用水量(方)"), right},
              {"BYSF", QStringLiteral("水费(元)"), right, true},
              {"WSCLF", QStringLiteral("排污费(元)"), right, true},
              {"WSCZNJ", QStringLiteral("排污滞纳(元)"), right, true},
              {"CZF", QStringLiteral("拆装费(元)"), right, true},
              {"AQF", QStringLiteral("治安费(元)"), right, true},
              {"AQZNJ", QStringLiteral("治安滞纳(元)"), right, true},
              {"ZNJ", QStringLiteral("违约金(元)"), right, true},
              {"WSF", QStringLiteral("卫生费(元)"), right, true},
              {"WSZNJ", QStringLiteral("卫生滞纳(元)"), right, true},
              {"XFJE", QStringLiteral("消防费(元)"), right, true},
              {"SSJE", QStringLiteral("实收金额"), right, true}},
             style);
    showRows(grid2_, QString::fromLatin1(kMethodRows), {},
             {{"ZYYH", QStringLiteral("转入银行")},
              {"YJSF", QStringLiteral("现金收款(元)"), right, true},
              {"WYTS", QStringLiteral("委邮托收(元)"), right, true},
              {"YHKK", QStringLiteral("银行划款(元)"), right, true},
              {"SKFP", QStringLiteral("手开发票(元)"), right, true},
              {"HJ", QStringLiteral("合计(元)"), right, true}},
             style);
}

QString TForm42::title(const QString& name) const
{
    // The words 各营业所 stand in the place of the office name when all offices are chosen; the period
    // comes first in both cases.
    return allOfficesChosen() ? periodTitle(periodText()) + QStringLiteral("各营业所") + name
                              : periodTitle(periodText()) + officeText() + name;
}

void TForm42::printFees()
{
    run([&] {
        printReport(QStringLiteral("按银行统计报表.FR3"), {{"memo21", today()}}, title(QStringLiteral("分银行月统计报表")),
                    QStringLiteral("frxDBDataset14"), datasetOf(db(), QString::fromLatin1(kFeeRows)));
    });
}

void TForm42::printMethods()
{
    run([&] {
        // This template takes two datasets: the fee rows under the name that printFees() also
        // uses, and the method rows under frxDBDataset1. The names must match those in the
        // template.
        printReport(QStringLiteral("按银行收款方式统计报表.FR3"), {{"memo21", today()}}, title(QStringLiteral("分银行收款方式月统计报表")),
                    {{QStringLiteral("frxDBDataset14"), datasetOf(db(), QString::fromLatin1(kFeeRows))},
                     {QStringLiteral("frxDBDataset1"), datasetOf(db(), QString::fromLatin1(kMethodRows))}});
    });
}

} // namespace ravik
