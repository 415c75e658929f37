/*
 * Computes the month's takings by payment method into a result that covers the offices together,
 * then shows or prints either one office's rows or everyone's. compute() takes only the period,
 * while rowsSql() applies the office filter when sfpb is read. Changing the office therefore needs
 * showResult() alone, but a new period needs compute() first.
 */
#include "reports/windows/charges_report_window.h"

#include "core/app_context.h"
#include "reports/collection_reports.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

namespace ravik {

TForm41::TForm41(QWidget* parent)
    : ReportWindow(parent, "TForm41", QStringLiteral("收费统计报表"), PeriodControl::List, true)
{
    grid_->setObjectName(QStringLiteral("RxDBGrid1"));
    // The computation needs no office and can run before the list is filled. showResult() has to
    // wait for the list, since its filter depends on the office chosen there.
    compute();
    fillOfficeList(officeCode_);
    enableOfficeList();
    showResult();

    connect(computeButton_, &QPushButton::clicked, this, [this] {
        compute();
        showResult();
    });
    // Only the filter changes here, so the rows are read again without a new computation.
    connect(officeBox_, &QComboBox::textActivated, this, [this] { showResult(); });
    connect(printButton_, &QPushButton::clicked, this, &TForm41::print);
}

void TForm41::compute()
{
    run([&] { PaymentMethodReportCompute(db2(), db(), MonthBounds(periodText())); });
}

QString TForm41::rowsSql() const
{
    const QString columns = QStringLiteral("select sm,SFFS,BYYS,SF,FJF,PWF,WSCZNJ,CZF,AQF,AQZNJ,ZNJ,WSF,WSZNJ,JE,SFDJ,XFJE,BMDM,xh from sfpb");
    // The :o placeholder exists only in the one-office form. Callers must choose their binds by
    // the same allOfficesChosen() test, or text and binds would not match. For all offices, BMDM
    // comes first in the order to keep each office's rows together.
    return allOfficesChosen() ? columns + QStringLiteral(" order by BMDM, xh") : columns + QStringLiteral(" where BMDM=:o order by xh");
}

void TForm41::showResult()
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    run([&] {
        showRows(rowsSql(), allOfficesChosen() ? Binds{} : Binds{{":o", officeCode_}},
                 {{"sm", QStringLiteral("说明")},
                  {"SFFS", QStringLiteral("收款方式")},
                  {"BYYS", QStringLiteral("水量(方)"), right},
                  {"SF", QStringLiteral("水费(元)"), right},
                  {"ZNJ", QStringLiteral("违约金(元)"), right},
                  {"CZF", QStringLiteral("拆装费(元)"), right},
                  {"PWF", QStringLiteral("排污费(元)"), right},
                  {"AQF", QStringLiteral("治安费(元)"), right},
                  {"WSF", QStringLiteral("卫生费(元)"), right},
                  {"XFJE", QStringLiteral("消防水费(元)"), right},
                  {"JE", QStringLiteral("实收金额"), right}},
                 GridStyle{.subtotalField = QStringLiteral("SFFS"), .totalField = QStringLiteral("sm")});
    });
}

void TForm41::print()
{
    const QString title = allOfficesChosen()
        ? periodTitle(periodText()) + QStringLiteral("各营业所按收款方式统计报表")
        : periodTitle(periodText()) + officeText() + QStringLiteral("按收款方式统计报表");
    run([&] {
        // The text and binds are made as in showResult(), so the report holds the rows of the
        // office on screen.
        printReport(QStringLiteral("收款方式报表.FR3"), {{"memo21", today()}}, title, QStringLiteral("frxDBDataset14"),
                    datasetOf(db(), rowsSql(), allOfficesChosen() ? Binds{} : Binds{{":o", officeCode_}}));
    });
}

} // namespace ravik
