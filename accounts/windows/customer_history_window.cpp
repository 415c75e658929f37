/*
 * Lists the archived bill rows of one meter or account over a period and derives the charts, the
 * printout, the worksheet and the detail view from the rows held in the grid's model. runQuery
 * loads that model through db_; search runs it and then rebuilds the charts and the total. The
 * other actions do not query the history again: they read the model as it stands, so a query has
 * to come first, and with no rows they stop with a message.
 */
#include "accounts/windows/customer_history_window.h"

#include "accounts/windows/customer_detail_window.h"
#include "accounts/customer_history.h"
#include "accounts/customer_prints.h"
#include "core/app_context.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

namespace ravik {

namespace {

using P = BillRowColumn::Pattern;
using F = BillRowColumn::Footer;

// Built at run time because the fee headings come from FeeNames. The caption "记录数：" sits under
// YHBH and the count it names under the next column, SBBH, so these two must stay neighbours.
QList<BillRowColumn> historyColumns()
{
    const auto& fee = appContext().FeeNames; // fee k is FeeNames[k-1]
    // The WSCL columns take the first fee name, the WS columns the second and the AQ columns the
    // third, the same assignment the detail view uses for its captions.
    const QString f1 = fee[0], f2 = fee[1], f3 = fee[2];
    return {{"CBRQ", "抄表日期"},
            {"YHBH", "用户编号", P::Plain, F::Caption, P::Plain, false, "记录数："},
            {"SBBH", "水表编号", P::Plain, F::Count},
            {"XLBH", "线"},
            {"YHMC", "用户名称"},
            {"YHDZ", "用户地址"},
            {"SYXD", "上月行度 "},
            {"BYXD", "本月行度"},
            {"BYYS", "本月用水", P::Plain, F::Sum, P::Whole},
            {"SSSL", "实收水量", P::Plain, F::Sum, P::Whole},
            {"SSJE", "实收金额", P::Cents, F::Sum},
            {"QFSL", "欠费水量", P::Whole, F::Sum, P::Plain, true},
            {"SFDJ", "单价", P::Cents},
            {"CZF", "拆装费", P::Cents, F::Sum, P::Cents},
            {"ZNJ", "违约金", P::Cents, F::Sum, P::Cents},
            {"ZNYF", "违约月数"},
            {"AQFL", f3 + "率", P::Cents},
            {"AQF", f3, P::Cents, F::Sum, P::Cents},
            {"AQQF", f3 + "欠费", P::Cents, F::Sum, P::Cents},
            {"WSFL", f2 + "率", P::Cents},
            {"WSF", f2, P::Cents, F::Sum, P::Cents},
            {"WSQF", f2 + "欠费", P::Cents, F::Sum},
            {"WSCLFL", f1 + "率", P::Cents},
            {"WSCLF", f1, P::Cents, F::Sum, P::Cents},
            {"WSCQF", f1 + "欠费", P::Cents, F::Sum, P::Cents},
            {"KHQC", "开户全称"},
            {"SBKJ", "水表口径"},
            {"SFRQ", "收费日期"},
            {"YHZH", "银行账号"}};
}

} // namespace

// Builds the whole window but runs no query: the list, the charts and the total stay empty until
// Enter in the key box or "搜索".
TForm18::TForm18(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm18"));
    setWindowTitle(QStringLiteral("历史资料查询"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    db_ = std::make_unique<Db>(appContext().Connection);

    // HistoryMeterNo is read once, here, so whoever opens the window for a certain meter must set
    // it before constructing it.
    Edit1 = new QLineEdit(appContext().HistoryMeterNo, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The default period is worked out once from the Clock's date; afterwards the two date boxes
    // alone decide what is queried.
    const auto range = defaultHistoryRange(Clock::instance().today());
    DateEdit1 = new QDateEdit(range.first, this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateEdit1->setCalendarPopup(true);
    DateEdit2 = new QDateEdit(range.second, this);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    DateEdit2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateEdit2->setCalendarPopup(true);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm18::runQuery);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("表号或账号："), this));
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel(QStringLiteral("查询时段"), this));
    bar->addWidget(DateEdit1);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(DateEdit2);
    const QList<QPair<QString, const char*>> buttons = {{"搜索", "SpeedButton1"}, {"打印", "SpeedButton2"},
                                                        {"明细", "SpeedButton3"}, {"导出XLS", "SpeedButton4"},
                                                        {"退出", "SpeedButton5"}};
    // Filled in the order of the list above, and the connects below pick buttons by position: b[1]
    // is "打印". Moving an entry means changing the indexes as well.
    QList<QPushButton*> b;
    for (const auto& [caption, name] : buttons) {
        b << forms::button(caption, name, this);
        bar->addWidget(b.last());
    }
    bar->addStretch(1);
    connect(b[0], &QPushButton::clicked, this, &TForm18::search);
    connect(b[1], &QPushButton::clicked, this, &TForm18::printStatement);
    connect(b[2], &QPushButton::clicked, this, &TForm18::showDetail);
    connect(b[3], &QPushButton::clicked, this, &TForm18::exportSheet);
    connect(b[4], &QPushButton::clicked, this, &QDialog::reject);

    tabs_ = new QTabWidget(this);
    grid_ = new BillRowGrid(historyColumns(), this);
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows no longer unpaid are green (colour value 65280).
    grid_->model()->setRowColour([](const QVariantMap& r) { return r.value("sfbz").toInt() > 0 ? QColor(0, 255, 0) : QColor(); });
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("打印收款收据"), this, [this] {
        // The receipt is for the current row only, even when several rows are selected. Without a
        // current row the action ends silently.
        const QVariantMap row = grid_->currentValues();
        if (row.isEmpty())
            return;
        try {
            PrintPaymentReceipt(*db_, row, appContext().DepartmentCode, appContext().OperatorCode, this);
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    // With this policy the view emits customContextMenuRequested instead of handling the click
    // itself. For a scroll area the position is relative to the viewport, so the viewport and not
    // the view must map it to the screen.
    grid_->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(grid_->view()->viewport()->mapToGlobal(at)); });
    tabs_->addTab(grid_, QStringLiteral("明细资料"));

    // The chart takes ownership of the series when it is added, and the chart view that of the
    // chart. bars_ and pie_ therefore live as long as their charts, and rebuildCharts empties them
    // rather than replacing them.
    bars_ = new QBarSeries(this);
    auto* barChart = new QChart;
    barChart->addSeries(bars_);
    barChart->legend()->hide();
    // Kept as a member because rebuildCharts has to reach the chart to swap its axes; the pie has
    // no axes, so its view stays local.
    barView_ = new QChartView(barChart, this);
    barView_->setRenderHint(QPainter::Antialiasing);
    auto* barPage = new QWidget(this);
    auto* bl = new QVBoxLayout(barPage);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("总用水量:"), barPage));
    Label3 = new QLabel(QStringLiteral("0"), barPage);
    Label3->setObjectName(QStringLiteral("Label3"));
    totalRow->addWidget(Label3);
    totalRow->addStretch(1);
    bl->addLayout(totalRow);
    bl->addWidget(barView_, 1);
    tabs_->addTab(barPage, QStringLiteral("历史图表柱形图"));

    pie_ = new QPieSeries(this);
    auto* pieChart = new QChart;
    pieChart->addSeries(pie_);
    pieChart->legend()->setAlignment(Qt::AlignRight);
    auto* pieView = new QChartView(pieChart, this);
    pieView->setRenderHint(QPainter::Antialiasing);
    tabs_->addTab(pieView, QStringLiteral("历史图表饼形图"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tabs_, 1);
    resize(1000, 560);
}

TForm18::~TForm18() = default;

// Sets the focus on showing rather than in the constructor, so that reopening the same window also
// starts in the key box.
void TForm18::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

// Replaces the rows in the grid. When historyQuery yields no query, the function returns early and
// the earlier rows stay.
void TForm18::runQuery()
{
    const auto q = historyQuery(Edit1->text(), DateEdit1->date(), DateEdit2->date(), *db_);
    if (!q)
        return;
    try {
        grid_->model()->run(*db_, *q);
        // The rows come in reading-date order, so the last one is the newest. An empty result
        // passes -1, which is no valid row.
        grid_->setCurrentRow(grid_->model()->rowCount() - 1); // the most recent reading
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The charts read the grid's model, so the query must run first. runQuery handles its own errors,
// and the charts are then redrawn from whatever rows the model holds.
void TForm18::search()
{
    runQuery();
    rebuildCharts();
}

// Starts from cleared series, since otherwise each search would add its bars and slices to those
// of the one before.
void TForm18::rebuildCharts()
{
    bars_->clear();
    pie_->clear();
    QList<QVariantMap> rows;
    for (int i = 0; i < grid_->model()->rowCount(); ++i)
        rows << grid_->model()->values(i);
    Money total;
    const QList<HistoryPoint> points = historyPoints(rows, &total);
    auto* set = new QBarSet(QStringLiteral("本月用水"));
    set->setColor(Qt::red);
    // Twelve bars to a page: the newest twelve rows (the list is in reading-date order), each
    // bar under its own month; the pie and the total keep every row.
    const qsizetype firstBar = std::max<qsizetype>(0, points.size() - 12);
    QStringList labels;
    double top = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const HistoryPoint& p = points[i];
        // With 15 points firstBar is 3 and points 3 to 14 get bars; with 5 it is held at 0 and all
        // five do. The slice is appended outside this test, so the pie also keeps the older
        // readings.
        if (i >= firstBar) {
            *set << p.volume.toDouble();
            // The category axis drops a repeated label, which would shift every later bar under
            // the wrong month: a second reading in one month gets an invisible trailing blank.
            QString label = p.label;
            // Blanks add up until the label is unique: a third reading in one month gets two of
            // them. labels must gain exactly one entry per bar, as bars and categories are matched
            // by position.
            while (labels.contains(label))
                label += QLatin1Char(' ');
            labels << label;
            top = std::max(top, p.volume.toDouble());
        }
        QPieSlice* slice = pie_->append(p.label, p.volume.toDouble());
        slice->setColor(Qt::red);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(true);
    }
    bars_->append(set);
    QChart* chart = barView_->chart();
    // Every rebuild creates new axes, so the old ones must go first or they would pile up on the
    // chart. axes() returns a list of its own, so removing an axis does not disturb the loop.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a; // a removed axis is no longer the chart's to delete
    }
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(-45);
    auto* y = new QValueAxis;
    // Leaves a tenth of headroom above the tallest bar: a top of 40 gives a range up to 44.
    // Without a bar above zero the range is 0 to 1, so that it is never empty.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    y->setLabelFormat(QStringLiteral("%d"));
    // An axis has to belong to the chart before a series can be attached to it, so both are added
    // first.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars_->attachAxis(x);
    bars_->attachAxis(y);
    Label3->setText(total.formatPlain());
    grid_->setCurrentRow(grid_->model()->rowCount() - 1);
}

void TForm18::printStatement()
{
    if (grid_->model()->rowCount() == 0) {
        warn(QStringLiteral("无记录可以打印！"), this);
        return;
    }
    QList<QVariantMap> rows;
    for (int i = 0; i < grid_->model()->rowCount(); ++i) {
        // Model rows have lower-case keys, while the report's dataset is given upper-case ones:
        // "yhbh" is copied as "YHBH".
        QVariantMap u;
        const QVariantMap& r = grid_->model()->values(i);
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            u.insert(it.key().toUpper(), it.value());
        rows << u;
    }
    // The heading takes the line and the address from the current row, still under lower-case
    // keys, while the table prints every loaded row.
    const QVariantMap current = grid_->currentValues();
    Report r = Report::load(QStringLiteral("历史清单"));
    r.addDataset(QStringLiteral("LXPB1"), report::ReportDataset::fromMaps(rows));
    r.setText(QStringLiteral("memo7"), QStringLiteral("澜渚市供水有限公司用户水费清单"));
    r.setText(QStringLiteral("memo41"), Edit1->text());
    r.setText(QStringLiteral("memo18"), current.value("xlbh").toString());
    r.setText(QStringLiteral("memo43"), current.value("yhdz").toString().trimmed());
    r.setText(QStringLiteral("memo5"), DateEdit1->text() + QStringLiteral("至") + DateEdit2->text());
    r.preview(this);
}

void TForm18::showDetail()
{
    if (grid_->model()->rowCount() == 0) {
        warn(QStringLiteral("无记录明细！"), this);
        return;
    }
    // The view queries the code tables while it is being constructed, so the construction has to
    // be inside the try as well as exec. The null look source leaves the view with its default
    // colours and font.
    try {
        TForm889 view(grid_->currentValues(), nullptr, this);
        view.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm18::exportSheet()
{
    if (grid_->model()->rowCount() == 0) {
        warn(QStringLiteral("无记录！"), this);
        return;
    }
    // Unlike the printout, the worksheet gets the rows with the model's own keys.
    QList<QVariantMap> rows;
    for (int i = 0; i < grid_->model()->rowCount(); ++i)
        rows << grid_->model()->values(i);
    try {
        // Writing the sheet and opening it share one try, so a UserError from either ends as a
        // warning.
        openFileOrSayWhere(ExportHistorySheet(rows), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
