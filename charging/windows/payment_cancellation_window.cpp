#include "charging/windows/payment_cancellation_window.h"

#include "charging/windows/counter_window.h"
#include "core/app_context.h"
#include "core/filter/filter_queries.h"
#include "core/platform/clock.h"
#include "core/ui/prompter.h"
#include "printing/windows/reprint_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

TForm85::TForm85(TForm31* screen, QWidget* parent)
    : QDialog(parent)
    , screen_(screen)
    , db_(std::make_unique<Db>(appContext().Connection))
    , dept_(appContext().DepartmentCode)
{
    setObjectName(QStringLiteral("TForm85"));
    setWindowTitle(QStringLiteral("注销收费单"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* dateGroup = new QGroupBox(QStringLiteral("收费日期"), this);
    auto* dl = new QHBoxLayout(dateGroup);
    date_ = new QDateEdit(dateGroup);
    date_->setObjectName(QStringLiteral("DateEdit1"));
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);
    const QDate business = QDate::fromString(appContext().BusinessDate, QStringLiteral("yyyy-MM-dd"));
    date_->setDate(business.isValid() ? business : Clock::instance().today());
    dl->addWidget(date_);
    top->addWidget(dateGroup);
    top->addWidget(new QLabel(QStringLiteral("查询资料："), this));
    search_ = new QComboBox(this);
    search_->setObjectName(QStringLiteral("ComboBox1"));
    search_->setEditable(true);
    search_->setMinimumWidth(160);
    top->addWidget(search_);
    auto* find = new QPushButton(QStringLiteral("搜索"), this);
    find->setObjectName(QStringLiteral("BitBtn3"));
    auto* cancel = new QPushButton(QStringLiteral("注销"), this);
    cancel->setObjectName(QStringLiteral("BitBtn1"));
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* b : {find, cancel, exit}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addStretch(1);
    model_ = new SelectionQueryModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(grid_, 1);
    connect(date_, &QDateEdit::dateChanged, this, &TForm85::reload);
    connect(find, &QPushButton::clicked, this, &TForm85::search);
    connect(cancel, &QPushButton::clicked, this, &TForm85::cancelCurrent);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

TForm85::~TForm85()
{
    if (screen_)
        screen_->focusSearch();
}

void TForm85::reload()
{
    try {
        candidates_ = LoadCandidates(*db_, dept_);
        const ListQuery q = CancellationListQuery(*db_, date_->date(), appContext().OperatorName, dept_);
        QSqlQuery rows = db_->query(q.sql, q.binds);
        model_->setRows(rows);
        model_->setColumnPattern(QStringLiteral("SSJE"), QStringLiteral("0.00"));
        showColumns(grid_, model_, {
            {"FPBH", "发票编号"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"}, {"SSJE", "实收金额"},
            {"SYXD", "上月行度"}, {"BYXD", "本月行度"}, {"SSSL", "实收水量"}, {"WSFP", "卫生发票"},
            {"BYYS", "本月用水"}, {"SFYX", "备注"}, {"SKY", "收费员"}, {"sfsj", "收费时间"}, {"ZNJ", "滞纳金"},
            {"ZNYF", "滞纳月数"}, {"CZF", "拆装费"}, {"WSCLF", "污水处理费"}, {"AQF", "治安费"}, {"WSF", "卫生费"},
            {"XLBH", "线"}, {"wsqf", "卫生欠费"}, {"SBKJ", "水表口径"}, {"SFRQ", "收费日期"}});
        if (model_->rowCount() > 0)
            grid_->selectRow(0);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm85::search()
{
    const QString text = search_->currentText();
    if (text.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        candidates_ = LoadCandidates(*db_, dept_, text);
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TForm85::cancelCurrent()
{
    const int row = grid_->currentIndex().row();
    if (row < 0 || row >= model_->rowCount())
        return;
    const QSqlRecord journal = model_->record(row);
    const QString meter = journal.value(QStringLiteral("SBBH")).toString().trimmed();
    if (!confirm(CancelQuestion(), this))
        return;
    if (!candidates_.amountByMeter.contains(meter))
        return;
    try {
        // The amount as the bill row holds it now, not as the candidates were read.
        const double now = BillAmountNow(*db_, meter, dept_).value_or(candidates_.amountByMeter.value(meter));
        if (AmountMovedSincePayment(now, journal.value(QStringLiteral("SSJE")), journal.value(QStringLiteral("BYXD")))
            && !confirm(AmountDiffersQuestion(), this))
            return;
        CancelPayments(*db_, date_->date(), meter, dept_);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    if (screen_)
        screen_->reloadList();
    reload();
}

} // namespace ravik
