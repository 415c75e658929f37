/*
 * Shows one day's payments for the current operator and department, and cancels those of the
 * selected row's meter. reload() lists the day and resets the candidate query. search() narrows
 * that query but leaves the grid alone, and cancelCurrent() goes on only if the query yields an
 * amount for the selected meter. Before cancelling, the listed row is compared with the present
 * state of the database, because the list may be old. Afterwards the counter window's list and
 * this one are read again.
 */
#include "charging/windows/payment_cancellation_window.h"

#include "charging/windows/counter_window.h"
#include "core/app_context.h"
#include "core/filter/filter_queries.h"
#include "core/platform/clock.h"
#include "core/ui/bill_row_grid.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"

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
    // A business date that does not parse as yyyy-MM-dd, an empty one included, falls back to
    // today.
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
        // Push buttons in a QDialog are auto-default, so without this Enter in the search box
        // could press one of them.
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addStretch(1);
    QList<BillRowColumn> columns;
    for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"FPBH", "发票编号"}, {"SBBH", "水表编号"}, {"YHMC", "用户名称"}, {"SSJE", "实收金额"},
             {"SYXD", "上月行度"}, {"BYXD", "本月行度"}, {"SSSL", "实收水量"}, {"WSFP", "卫生发票"},
             {"BYYS", "本月用水"}, {"SFYX", "备注"}, {"SKY", "收费员"}, {"sfsj", "收费时间"}, {"ZNJ", "滞纳金"},
             {"ZNYF", "滞纳月数"}, {"CZF", "拆装费"}, {"WSCLF", "污水处理费"}, {"AQF", "治安费"}, {"WSF", "卫生费"},
             {"XLBH", "线"}, {"wsqf", "卫生欠费"}, {"SBKJ", "水表口径"}, {"SFRQ", "收费日期"}}) {
        BillRowColumn c{QString::fromLatin1(name), QString::fromUtf8(caption)};
        if (c.column == QLatin1String("SSJE"))
            c.pattern = BillRowColumn::Pattern::Cents;
        columns << c;
    }
    model_ = new BillRowModel(columns, this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(grid_, 1);
    // Connected after setDate(), so the initial date does not call reload() before the model and
    // grid exist. The call at the end of the constructor does the first read.
    connect(date_, &QDateEdit::dateChanged, this, &TForm85::reload);
    connect(find, &QPushButton::clicked, this, &TForm85::search);
    connect(cancel, &QPushButton::clicked, this, &TForm85::cancelCurrent);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

TForm85::~TForm85()
{
    // The counter window gets its search focus back however the dialog ends. The pointer may be
    // null, but a window passed in has to outlive this dialog.
    if (screen_)
        screen_->focusSearch();
}

void TForm85::reload()
{
    try {
        // Built again without a search text, so an earlier search stops narrowing the candidates
        // after a date change or a cancellation.
        candidates_ = CancellationCandidates(dept_);
        model_->runByPages(*db_, CancellationListQuery(*db_, date_->date(), appContext().OperatorName, dept_));
        // Gives the grid a current row at once, so the cancel button works without a click in the
        // list first.
        if (model_->rowCount() > 0)
            grid_->selectRow(0);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm85::search()
{
    const QString text = search_->currentText();
    // An empty text keeps the present candidate query. The whole department comes back through
    // reload().
    if (text.isEmpty())
        return;
    candidates_ = CancellationCandidates(dept_, text);
}

void TForm85::cancelCurrent()
{
    const int row = grid_->currentIndex().row();
    // With nothing selected, as in an empty list, the row is -1.
    if (row < 0 || row >= model_->rowCount())
        return;
    const QVariantMap journal = model_->values(row);
    const QString meter = journal.value(QStringLiteral("sbbh")).toString().trimmed();
    if (!confirm(CancelQuestion(), this))
        return;
    try {
        // Another workstation may have cancelled it since the list was read: say so.
        QString stale = CancelledMeanwhileMessage(*db_, date_->date(), journal.value(QStringLiteral("rid")), meter);
        // An empty text means the row still stands as listed. Otherwise the cancellation is
        // skipped and the text is shown below.
        if (stale.isEmpty()) {
            const std::optional<double> candidate = CandidateAmount(*db_, candidates_, meter);
            // The candidate query gives no amount for this meter, as can happen after a search for
            // another one. Nothing is cancelled, and the rereading at the end is skipped as well.
            if (!candidate)
                return;
            // The amount as the bill row holds it now.
            const double now = BillAmountNow(*db_, meter, dept_).value_or(*candidate);
            // A moved amount does not forbid the cancellation, it only asks a second question.
            // When the bill row yields no amount, the candidate's own amount is compared.
            if (AmountMovedSincePayment(now, journal.value(QStringLiteral("ssje")), journal.value(QStringLiteral("byxd")))
                && !confirm(AmountDiffersQuestion(), this))
                return;
            int cancelled = 0;
            {
                // Waiting for another station (a month-end), the window stays painted and says so.
                const WaitingWork waiting(this);
                // Works by day, meter and department, not by the selected row's rid, so it can
                // cover more than that one row. The waiting object ends with this block, also on
                // an exception, and so before a message appears.
                cancelled = CancelPayments(*db_, date_->date(), meter, dept_);
            }
            // Zero means another station got in between the first check and this call, so the
            // check is repeated to obtain its message.
            if (cancelled == 0)
                stale = CancelledMeanwhileMessage(*db_, date_->date(), journal.value(QStringLiteral("rid")), meter);
        }
        if (!stale.isEmpty())
            warn(stale, this);
    } catch (const LockWaitError& e) {
        // A lock wait has its own handler because its text goes through gaveUpText() first.
        warn(BusyWork::gaveUpText(e.message()), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Reached after success, a stale row and an error alike, since in each case the lists on
    // screen may no longer match the database.
    if (screen_)
        screen_->reloadList();
    reload();
}

} // namespace ravik
