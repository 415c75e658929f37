/*
 * Shows and prints one month's sanitation fee for an office, or for one of two towns split by
 * meter range. Computing fills the wspb table, and both the grid and the print then select from
 * it. A print therefore carries the rows the last compute left there, not a fresh calculation.
 */
#include "reports/windows/sanitation_fee_window.h"

#include "core/app_context.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ravik {

// The extern declaration in the included header gives this const external linkage, which the other
// two windows need to link. Each field their grids name must stay in the select list, XLBH
// included.
const char* const kWspbRows = "select WSFX,YSJE,YSS,CFJE,CKS,bmdm,XLBH from wspb order by rid";

TForm39::TForm39(QWidget* parent)
    : ReportWindow(parent, "TForm39", QStringLiteral("卫生费统计报表"), PeriodControl::List, false)
{
    auto* radio = new QGroupBox(this);
    radio->setObjectName(QStringLiteral("RadioGroup1"));
    auto* rl = new QHBoxLayout(radio);
    town1_ = new QRadioButton(QStringLiteral("晴川"), radio);
    town2_ = new QRadioButton(QStringLiteral("芦湾"), radio);
    rl->addWidget(town1_);
    rl->addWidget(town2_);
    sideLayout()->insertWidget(2, radio);

    const QString dept = appContext().DepartmentCode;
    fillOfficeList(officeCode_);
    enableOfficeList(dept == QLatin1String("1") || dept == QLatin1String("2"));
    // Has to come before the first compute, which passes the flag on; later computes reuse this
    // one reading.
    run([&] { versionFlag_ = ReadVersionFlag(db()); });
    compute(MeterRange::All);

    connect(computeButton_, &QPushButton::clicked, this, [this] { compute(MeterRange::All); });
    // Choosing the item already chosen does nothing.
    connect(town1_, &QRadioButton::toggled, this, [this](bool on) { if (on) compute(MeterRange::Below700000); });
    // Switching towns also toggles the button that loses the choice, so testing on keeps a switch
    // to one compute.
    connect(town2_, &QRadioButton::toggled, this, [this](bool on) { if (on) compute(MeterRange::From700000); });
    connect(printButton_, &QPushButton::clicked, this, &TForm39::print);
}

void TForm39::compute(MeterRange range)
{
    run([&] {
        const MonthRange month = MonthBounds(periodText());
        SanitationReportCompute(db(), officeCode_, month, range, versionFlag_);
    });
    run([&] { showResult(); });
}

void TForm39::showResult()
{
    showRows(QString::fromLatin1(kWspbRows), {},
             {{"WSFX", QStringLiteral("卫生费项")},
              {"YSJE", QStringLiteral("已收金额(元)"), Qt::AlignCenter},
              {"YSS", QStringLiteral("已收户数"), Qt::AlignCenter}});
}

void TForm39::print()
{
    QString office = computedOfficeName();
    // A town name replaces the office name only for this office and only once a town is chosen;
    // otherwise the title keeps the computed office.
    if (officeText() == QStringLiteral("晴川收费所")) {
        if (town1_->isChecked())
            office = QStringLiteral("晴川镇");
        else if (town2_->isChecked())
            office = QStringLiteral("芦湾镇");
    }
    const QString title = periodTitle(periodText()) + office + QStringLiteral("卫生费统计报表");
    run([&] {
        printReport(QStringLiteral("代收费报表.FR3"), {{"memo5", today()}, {"memo2", QStringLiteral("卫生费项")}}, title,
                    QStringLiteral("frxDBDataset14"), datasetOf(db(), QString::fromLatin1(kWspbRows)));
    });
}

} // namespace ravik
