/*
 * Runs the monthly bank computation and shows its yhpb2 rows on four tabs, one grid to a tab, with
 * printing by payment method. The constructor moves the base window's frame into the first tab,
 * builds the other pages and computes once, so the window opens with figures. compute() leads to
 * showResult(), and both the grids and print() take their rows from the query in methodRows().
 * Grids are found by tab position in grids_, whereas rows are found by the method number held in
 * BH, so the two numberings must not be mixed.
 */
#include "reports/windows/bank_office_window.h"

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
// The method's rows in the order written; the cash total has no number and comes last.
QString methodRows(int method)
{
    // The number is placed between quotes in the text, so method 2 reads the rows with BH='2'.
    return QStringLiteral("select BM,ZYYH,BYYS,BYSF,WSCLF,WSCZNJ,CZF,AQF,AQZNJ,ZNJ,WSF,WSZNJ,FJF,SSJE,xfje,CODE,BH,BMDM,XH "
                          "from yhpb2 where BH='%1' order by XH nulls last")
        .arg(method);
}
}

TForm44::TForm44(QWidget* parent)
    : ReportWindow(parent, "TForm44", QStringLiteral("收款方式按银行统计报表"), PeriodControl::List, true)
{
    forms::withoutTitleButtons(this);
    grid_->setObjectName(QStringLiteral("RxDBGrid1"));
    periodGroup_->setTitle(QStringLiteral("输入统计月份"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    // The base window has already put its frame into the top layout. It is taken out first, so
    // that the layout no longer manages a widget that now belongs to the tabs.
    topLayout()->removeWidget(framePage());
    tabs_->addTab(framePage(), QStringLiteral("委邮托收"));
    // The base grid must be the first entry: showResult() walks this list by tab position.
    grids_ << grid_;
    const struct {
        const char* tab;
        const char* grid;
        const char* print;
        const char* exit;
    } pages[] = {{"银行划款", "RxDBGrid2", "TeThemeButton4", "TeThemeButton5"},
                 {"现金收费", "RxDBGrid3", "TeThemeButton6", "TeThemeButton7"},
                 {"综合报表", "RxDBGrid4", nullptr, nullptr}};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(tabs_);
        auto* grid = makeGrid(pages[i].grid, page);
        grids_ << grid;
        auto* l = new QHBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid, 1);
        // The last page has null button names and therefore gets a grid alone.
        if (pages[i].print) {
            auto* side = new QVBoxLayout;
            side->addStretch();
            auto* p = forms::button(QStringLiteral("打印"), pages[i].print, page);
            auto* e = forms::button(QStringLiteral("退出"), pages[i].exit, page);
            side->addWidget(p);
            side->addWidget(e);
            l->addLayout(side);
            // The first tab is method 1 and uses the base print button, so these pages start at 2:
            // i = 0 prints method 2 and i = 1 prints method 3. The lambda copies the number
            // because the loop variable is gone by the time of a click.
            const int method = i + 2;
            connect(p, &QPushButton::clicked, this, [this, method] { print(method); });
            connect(e, &QPushButton::clicked, this, &QDialog::reject);
        }
        tabs_->addTab(page, QString::fromUtf8(pages[i].tab));
    }
    topLayout()->addWidget(tabs_);
    tabs_->setCurrentIndex(1);

    fillOfficeList(officeCode_);
    enableOfficeList();
    compute();

    connect(computeButton_, &QPushButton::clicked, this, &TForm44::compute);
    connect(printButton_, &QPushButton::clicked, this, [this] { print(1); });
}

void TForm44::compute()
{
    // The grids are refilled only when the computation reports success; after a failure they keep
    // what they showed before.
    if (run([&] { BankOfficeReportCompute(db2(), db(), MonthBounds(periodText())); }))
        run([&] { showResult(); });
}

void TForm44::showResult()
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const QList<ReportGridColumn> columns{{"BM", QStringLiteral("所属属门")},
                                    {"ZYYH", QStringLiteral("入账单位")},
                                    {"BYYS", QStringLiteral("水量(方)"), right},
                                    {"BYSF", QStringLiteral("水费(元)"), right},
                                    {"ZNJ", QStringLiteral("违约金(元)"), right},
                                    {"CZF", QStringLiteral("拆装费(元)"), right},
                                    {"WSCLF", QStringLiteral("排污费(元)"), right},
                                    {"AQF", QStringLiteral("治安费(元)"), right},
                                    {"WSF", QStringLiteral("卫生费(元)"), right},
                                    {"xfje", QStringLiteral("消防水费(元)"), right},
                                    {"SSJE", QStringLiteral("实收金额"), right}};
    const GridStyle style{.subtotalField = QStringLiteral("ZYYH"), .totalField = QStringLiteral("BM")};
    // The last tab shows the bank-debit rows again.
    const int methods[4] = {1, 2, 3, 2};
    for (int i = 0; i < 4; ++i)
        showRows(grids_[i], methodRows(methods[i]), {}, columns, style);
}

void TForm44::print(int method)
{
    const QString title = periodTitle(periodText()) + officeText() + QStringLiteral("分银行收费月统计报表");
    run([&] {
        // The rows are queried again with the same text as the tab, so paper and grid agree in
        // their order.
        printReport(QStringLiteral("入账统计报表.FR3"), {{"memo21", today()}}, title, QStringLiteral("frxDBDataset14"),
                    datasetOf(db(), methodRows(method)));
    });
}

} // namespace ravik
