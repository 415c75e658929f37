/*
 * Shows, prints and exports the month's water sales and collection, for one office or for all of
 * them. The results live in kspb, which the grid and the print both select from. Unlike the
 * surcharge windows, it computes nothing on opening: the table is rebuilt and shown, and figures
 * appear after the compute button is pressed. The export writes a workbook and can then open it.
 */
#include "reports/windows/water_sales_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "reports/water_sales.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {
// Grid and print share this query, so their rows come in the same sh order. The fields ysxz, bmdm
// and sh have no grid column.
const char* const kRows = "select sm,sfdj,cbsl,bysf,bncbsl,bnsf,byssje,bysssl,bnssje,bnsssl,bnqfje,snqfje,wnqfje,qbqfje,ysxz,bmdm,sh "
                          "from kspb order by sh";
}

TForm4101::TForm4101(QWidget* parent)
    : ReportWindow(parent, "TForm4101", QStringLiteral("水量销售及回收报表"), PeriodControl::List, true)
{
    grid_->setObjectName(QStringLiteral("DBGridEh1"));
    // Room for all fourteen columns beside the panel on a 1366×768 screen.
    resize(1340, 660);
    auto* exportButton = forms::button(QStringLiteral("导出EXCEL"), "TeThemeButton4", framePage());
    // Looking up the print button keeps the export button directly below it if the panel gains
    // widgets: print at index 4 puts export at 5.
    sideLayout()->insertWidget(sideLayout()->indexOf(printButton_) + 1, exportButton);
    // Runs before showResult because that selects from kspb; the empty callback adds no rows of
    // its own.
    run([&] { RebuildResultTable(db(), QStringLiteral("kspb"), [] {}); });
    run([&] { showResult(); });
    fillOfficeList(officeCode_);
    enableOfficeList();

    connect(computeButton_, &QPushButton::clicked, this, &TForm4101::compute);
    connect(printButton_, &QPushButton::clicked, this, &TForm4101::print);
    connect(exportButton, &QPushButton::clicked, this, &TForm4101::exportSheet);
}

void TForm4101::compute()
{
    const QString office = allOfficesChosen() ? QString() : officeCode_;
    // The grid is reloaded only after a compute that succeeded. All offices are passed as a null
    // office code.
    if (run([&] { WaterSalesReportCompute(db(), office, periodText(), Clock::instance().today()); }))
        run([&] { showResult(); });
}

void TForm4101::showResult()
{
    // Units under the headings: the fourteen columns then fit a 1366-wide screen beside the panel.
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // The closing true marks the price and money columns; the volume columns go without it.
    showRows(QString::fromLatin1(kRows), {},
             {{"sm", QStringLiteral("项目")},
              {"sfdj", QStringLiteral("单价"), right, true},
              {"cbsl", QStringLiteral("本月售水量\n(方)"), right},
              {"bysf", QStringLiteral("本月售水金额\n(元)"), right, true},
              {"bncbsl", QStringLiteral("本年售水量\n(方)"), right},
              {"bnsf", QStringLiteral("本年售水金额\n(元)"), right, true},
              {"byssje", QStringLiteral("本月实收金额\n(元)"), right, true},
              {"bysssl", QStringLiteral("本月实收水量\n(方)"), right},
              {"bnssje", QStringLiteral("本年实收金额\n(元)"), right, true},
              {"bnsssl", QStringLiteral("本年实收水量\n(方)"), right},
              {"bnqfje", QStringLiteral("本年欠费金额\n(元)"), right, true},
              {"wnqfje", QStringLiteral("往年欠费金额\n(元)"), right, true},
              {"snqfje", QStringLiteral("上年欠费金额\n(元)"), right, true},
              {"qbqfje", QStringLiteral("累计欠费金额\n(元)"), right, true}},
             // Only the one-office subtotal ("合计") is coloured.
             GridStyle{.subtotalField = QStringLiteral("sm"), .subtotalLabel = QStringLiteral("合计")});
}

void TForm4101::print()
{
    const QString month = periodTitle(periodText());
    // For all offices the title uses a fixed phrase in place of the office name.
    const QString title = allOfficesChosen() ? month + QStringLiteral("各营业所水量销售及回收报表")
                                             : month + officeText() + QStringLiteral("水量销售及回收报表");
    run([&] {
        printReport(QStringLiteral("水量销售及回收报表.FR3"),
                    {{"memo21", today()}, {"memo28", officeText()}, {"memo37", appContext().OperatorName}, {"memo29", month}},
                    title, QStringLiteral("frxDBDataset24"), datasetOf(db(), QString::fromLatin1(kRows)));
    });
}

void TForm4101::exportSheet()
{
    const QString file = programPath(QStringLiteral("txt/选定数据导出.xls"));
    // A failed export returns here, so the clerk is not offered a file that was not written.
    if (!run([&] {
            ExportWaterSalesSheet(db(), file);
        }))
        return;
    const QString folder = appContext().ProgramFolder.isEmpty() ? programFolder() : appContext().ProgramFolder;
    // Declining leaves the exported file in place for opening later.
    if (confirm(QStringLiteral("数据导出成功位置在") + folder + QStringLiteral("txt/") + QStringLiteral("按确认直接打开文件或取消以后打开！"), this))
        openFileOrSayWhere(file, this);
}

} // namespace ravik
