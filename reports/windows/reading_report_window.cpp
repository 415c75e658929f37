/*
 * Shows meter reading figures on two tabs: progress per route from table cbpb and volume per
 * water-use type from cbpb1. The first tab is the base window's page moved into a tab widget, and
 * the second is built here with its own month and office boxes. The two office boxes stay at the
 * same index and share officeCode_, but the months are independent. The constructor computes the
 * routes only, so the second grid stays empty until its own button is clicked. Only the route
 * table is printed.
 */
#include "reports/windows/reading_report_window.h"

#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/ui/month_list.h"
#include "reports/reading_reports.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ravik {

namespace {
const auto kRight = Qt::AlignRight | Qt::AlignVCenter;
const QList<ReportGridColumn> kRouteColumns{{"xlbh", QStringLiteral("线路"), kRight},
                                      {"cby", QStringLiteral("抄表员")},
                                      {"sl1", QStringLiteral("总表数(个)"), kRight},
                                      {"sl2", QStringLiteral("已抄表数(个)"), kRight},
                                      {"sl3", QStringLiteral("未抄表数(个)"), kRight},
                                      {"byys", QStringLiteral("已抄方数(方)"), kRight}};
}

TForm45::TForm45(QWidget* parent)
    : ReportWindow(parent, "TForm45", QStringLiteral("按抄表统计报表"), PeriodControl::List, false)
{
    periodGroup_->setTitle(QStringLiteral("输入历史统计月份"));
    computeButton_->setObjectName(QStringLiteral("Button2"));
    // addWidget also takes the button out of the period group and makes the office group its
    // parent, so the base window's button is reused rather than duplicated.
    officeBox_->parentWidget()->layout()->addWidget(computeButton_);
    printButton_->setObjectName(QStringLiteral("BitBtn1"));
    exitButton_->setObjectName(QStringLiteral("BitBtn2"));

    tabs_ = new QTabWidget(this);
    // The page has to leave the top layout before addTab gives it a new parent. The tab widget
    // takes its place in that layout once both tabs exist.
    topLayout()->removeWidget(framePage());
    tabs_->addTab(framePage(), QStringLiteral("按抄表员统计报表"));
    auto* page = new QWidget(tabs_);
    grid2_ = makeGrid("DBGrid2", page);
    auto* periodGroup = new QGroupBox(QStringLiteral("输入历史统计月份"), page);
    periodBox2_ = new QComboBox(periodGroup);
    periodBox2_->setObjectName(QStringLiteral("ComboBox3"));
    periodBox2_->setEditable(true);
    (new QVBoxLayout(periodGroup))->addWidget(periodBox2_);
    auto* officeGroup = new QGroupBox(QStringLiteral("所属部门"), page);
    officeBox2_ = new QComboBox(officeGroup);
    officeBox2_->setObjectName(QStringLiteral("ComboBox4"));
    auto* compute2 = forms::button(QStringLiteral("统计"), "Button1", officeGroup);
    auto* ol = new QVBoxLayout(officeGroup);
    ol->addWidget(officeBox2_);
    ol->addWidget(compute2);
    auto* exit2 = forms::button(QStringLiteral("退出"), "BitBtn4", page);
    auto* side = new QVBoxLayout;
    side->addWidget(periodGroup);
    side->addWidget(officeGroup);
    side->addStretch();
    side->addWidget(exit2);
    auto* l = new QHBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid2_, 1);
    l->addLayout(side);
    tabs_->addTab(page, QStringLiteral("按用水性质统计报表"));
    topLayout()->addWidget(tabs_);

    fillOfficeList(officeCode_);
    // Copied only after fillOfficeList, so that both boxes hold the same entries in the same
    // order. syncOffice depends on this because it passes on an index, not a code.
    officeBox2_->addItems([this] {
        QStringList items;
        for (int i = 0; i < officeBox_->count(); ++i)
            items << officeBox_->itemText(i);
        return items;
    }());
    // Adding items to an empty box selects the first one, here the all-offices entry, so the index
    // is copied explicitly. It is -1 when the department is not in the list, and then both boxes
    // show no text.
    officeBox2_->setCurrentIndex(officeBox_->currentIndex());
    enableOfficeList();
    officeBox2_->setEnabled(officeBox_->isEnabled());
    // The first computation takes its month from the clock and so does not depend on what the
    // month list shows.
    computeRoutes(officeCode_, PeriodOf(Clock::instance().today()));
    FillMonthList(periodBox2_);

    // textActivated fires only on a user's choice, so the setCurrentIndex in syncOffice cannot
    // bounce back and forth between the boxes.
    connect(officeBox_, &QComboBox::textActivated, this, [this] { syncOffice(officeBox_, officeBox2_); });
    connect(officeBox2_, &QComboBox::textActivated, this, [this] { syncOffice(officeBox2_, officeBox_); });
    connect(computeButton_, &QPushButton::clicked, this,
            [this] { computeRoutes(allOfficesChosen() ? QString() : officeCode_, periodText()); });
    connect(compute2, &QPushButton::clicked, this, &TForm45::computeTypes);
    connect(printButton_, &QPushButton::clicked, this, &TForm45::print);
    connect(exit2, &QPushButton::clicked, this, &QDialog::reject);
}

// Both tabs show the same office.
void TForm45::syncOffice(QComboBox* from, QComboBox* to)
{
    to->setCurrentIndex(from->currentIndex());
    // Needed for the second box, which the base window does not listen to. For the all-offices
    // entry the previous code is kept.
    selectOffice(from->currentText());
}

void TForm45::computeRoutes(const QString& office, const QString& period)
{
    // Set inside the first run and read by the second, because the row order depends on whether
    // the period is the current month.
    bool current = true;
    if (!run([&] {
            current = IsCurrentPeriod(period, Clock::instance().today());
            MeterReadingRouteCompute(db(), office, period, Clock::instance().today());
        }))
        return;
    run([&] {
        // The current month's total stands at route 99; a past month's total comes last.
        showRows(current ? QStringLiteral("select * from cbpb order by xlbh nulls first, rid") : QStringLiteral("select * from cbpb order by rid"),
                 {}, kRouteColumns);
    });
}

void TForm45::computeTypes()
{
    // Tests the second tab's own box, while the code comes from the shared officeCode_ that
    // syncOffice keeps up to date.
    const QString office = officeBox2_->currentText() == QString::fromUtf8(kAllOffices) ? QString() : officeCode_;
    // The month box is editable, so blanks around typed text are trimmed. On failure the second
    // grid keeps its rows.
    if (!run([&] { MeterReadingTypeCompute(db(), office, periodBox2_->currentText().trimmed(), Clock::instance().today()); }))
        return;
    run([&] {
        showRows(grid2_, QStringLiteral("select * from cbpb1 order by rid"), {},
                 {{"ysxz", QStringLiteral("用水性质")},
                  {"yssm", QStringLiteral("用水说明")},
                  {"sfdj", QStringLiteral("单价"), kRight},
                  {"byys", QStringLiteral("已抄方数(方)"), kRight},
                  {"bysf", QStringLiteral("本月水费"), kRight}});
    });
}

void TForm45::print()
{
    // The print button sits on the route tab, so the title takes its month and office from that
    // tab's boxes.
    const QString title = allOfficesChosen() ? periodTitle(periodText()) + QStringLiteral("各营业所抄表统计报表")
                                             : periodTitle(periodText()) + officeText() + QStringLiteral("抄表统计报表");
    run([&] {
        printReport(QStringLiteral("抄表统计报表.FR3"), {{"memo5", today()}}, title, QStringLiteral("frxDBDataset14"),
                    datasetOf(db(), QStringLiteral("select XLBH,CBY,SL1,SL2,SL3,BYYS,cbrq from cbpb order by xlbh nulls first, rid")));
    });
}

} // namespace ravik
