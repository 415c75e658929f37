/*
 * Lists the counter payments of a period with their totals, and offers reports, an export, a
 * search, number corrections and the removal of a row. The filter controls are turned into
 * queries, runList() loads the rows and remembers their journal table, and showStatus() copies
 * status_ to the status bar. That same status_ supplies figures to the printed reports. Changing
 * the dates, station or payment kind reloads the figures and the rows together, while choosing an
 * operator replaces both with that operator's.
 */
#include "charging/windows/cash_report_window.h"

#include "core/ui/bill_row_grid.h"
#include "accounts/windows/customer_detail_window.h"
#include "core/app_context.h"
#include "core/filter/filter_queries.h"
#include "core/platform/clock.h"
#include "core/ui/busy_work.h"
#include "core/report/report.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"
#include "core/ui/window_registry.h"
#include "printing/water_invoice.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

// Builds the controls, loads the first list and then connects the filters. The opening queries are
// not guarded here, so a UserError leaves the constructor; the counter window catches it around
// the creation of this dialog.
TForm101::TForm101(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm101"));
    setWindowTitle(QStringLiteral("营业报表"));
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* periodBox = new QGroupBox(QStringLiteral("统计时段"), this);
    auto* pl = new QHBoxLayout(periodBox);
    // Both ends of the period start at the same day, so the first list covers today alone. The
    // date comes from Clock, as elsewhere in the program.
    const QDate today = Clock::instance().today();
    start_ = new QDateEdit(today, periodBox);
    start_->setObjectName(QStringLiteral("DateTimePicker1"));
    end_ = new QDateEdit(today, periodBox);
    end_->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit* d : {start_, end_}) {
        d->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        d->setCalendarPopup(true);
    }
    pl->addWidget(start_);
    pl->addWidget(new QLabel(QStringLiteral("至"), periodBox));
    pl->addWidget(end_);
    top->addWidget(periodBox);
    auto* kindBox = new QGroupBox(this);
    kindBox->setObjectName(QStringLiteral("RadioGroup1"));
    auto* kl = new QHBoxLayout(kindBox);
    kind_ = new QButtonGroup(this);
    const QStringList kinds{QStringLiteral("现金"), QStringLiteral("支票"), QStringLiteral("全部")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(kinds[i], kindBox);
        // The button's position becomes its id, which refreshCashSummary() decodes: 0 is cash, 1
        // is cheque and the rest means all kinds. Reordering the captions would change what the
        // filter selects.
        kind_->addButton(r, i);
        kl->addWidget(r);
    }
    kind_->button(2)->setChecked(true);
    top->addWidget(kindBox);
    auto* stationBox = new QGroupBox(QStringLiteral("线号"), this);
    auto* sl = new QHBoxLayout(stationBox);
    station_ = new QComboBox(stationBox);
    station_->setObjectName(QStringLiteral("ComboBox1"));
    // The chosen station is recognised by its text, which goes to StationChoiceOf, so these
    // captions are part of the filter and not mere display.
    station_->addItems({QStringLiteral("全部"), QStringLiteral("一号线"), QStringLiteral("二号线")});
    sl->addWidget(station_);
    top->addWidget(stationBox);
    auto* opBox = new QGroupBox(QStringLiteral("收费员"), this);
    auto* ol = new QHBoxLayout(opBox);
    operators_ = new QComboBox(opBox);
    operators_->setObjectName(QStringLiteral("ComboBox2"));
    ol->addWidget(operators_);
    top->addWidget(opBox);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    // The connections below address the buttons by their position in this list, not by the number
    // in their names. made[3], for example, is 查询, named TeThemeButton5. A button added in the
    // middle shifts the ones after it.
    const QList<std::pair<const char*, const char*>> bs{{"TeThemeButton1", "汇总"}, {"TeThemeButton3", "打印"},
                                                        {"TeThemeButton4", "明细"}, {"TeThemeButton5", "查询"},
                                                        {"TeThemeButton6", "导出EXCL"}, {"TeThemeButton2", "退出"}};
    QList<QPushButton*> made;
    for (const auto& [name, text] : bs) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        made << b;
    }
    buttons->addStretch(1);
    connect(made[0], &QPushButton::clicked, this, &TForm101::summaryByType);
    connect(made[1], &QPushButton::clicked, this, &TForm101::printDetail);
    connect(made[2], &QPushButton::clicked, this, [this] {
        // An empty list has no row to show details of, so the button does nothing.
        if (list_->model()->rowCount() == 0)
            return;
        TForm90 detail(list_->currentValues(), this, this);
        detail.exec();
    });
    connect(made[3], &QPushButton::clicked, this, [this] {
        // TForm54 "营业收费查询": Enter searches and closes.
        QDialog d(this);
        d.setObjectName(QStringLiteral("TForm54"));
        d.setWindowTitle(QStringLiteral("营业收费查询"));
        auto* l = new QHBoxLayout(&d);
        l->addWidget(new QLabel(QStringLiteral("查询资料："), &d));
        auto* edit = new QLineEdit(&d);
        edit->setObjectName(QStringLiteral("Edit1"));
        l->addWidget(edit);
        // The lambda may hold d by reference because exec() keeps this scope alive until the
        // dialog closes. The search runs before accept(), so a warning from it appears while the
        // search box is still open.
        connect(edit, &QLineEdit::returnPressed, &d, [this, &d, edit] {
            searchRecords(edit->text());
            d.accept();
        });
        d.exec();
    });
    connect(made[4], &QPushButton::clicked, this, &TForm101::exportSheet);
    connect(made[5], &QPushButton::clicked, this, &QDialog::accept);

    using P = BillRowColumn::Pattern;
    using F = BillRowColumn::Footer;
    // Amounts through "0.00"; readings and volumes with the decimals they have.
    list_ = new BillRowGrid({{"FPBH", "发票编号", P::Plain, F::Count},
                             {"SBBH", "水表编号"},
                             {"YHMC", "用户名称"},
                             {"SSJE", "实收金额", P::Cents, F::Sum, P::Cents},
                             {"SYXD", "上月行度 "},
                             {"BYXD", "本月行度"},
                             {"SSSL", "实收水量", P::Plain, F::Sum},
                             {"WSFP", "代收发票"},
                             {"BYYS", "本月用水"},
                             {"SFYX", "备注"},
                             {"SKY", "收费员"},
                             {"SFSJ", "收费时间"},
                             {"ZNJ", "违约金", P::Cents},
                             {"ZNYF", "违约月数"},
                             {"CZF", "拆装费", P::Cents},
                             {"WSCLF", "污水处理费", P::Cents},
                             {"AQF", "治安费", P::Cents},
                             {"WSF", "卫生费", P::Cents},
                             {"XLBH", "线"},
                             {"WSQF", "卫生欠费", P::Cents},
                             {"SBKJ", "水表口径"},
                             {"SFRQ", "收费日期"}},
                            this);
    // The footer counts and sums the valid payments, not the cancelled ones listed beside them.
    list_->model()->setFooterRows([](const QVariantMap& r) { return r.value(QStringLiteral("sfyx")).toString().trimmed().isEmpty(); });
    // The invoice and receipt numbers are typed over in place and written to the journal row.
    for (const int column : {0, 7}) {
        // Columns 0 and 7 are FPBH and WSFP in the list above. Inserting a column ahead of either
        // moves the editing to the wrong field unless these positions are changed too. The name is
        // captured by value, since the local ends with this loop pass while the editor callback
        // lives on.
        const QString name = list_->model()->columns().at(column).column;
        list_->model()->setEditableColumn(column, [this, name](int row, const QString& text) { return saveNumber(row, name, text); });
    }
    grid()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(list_, 1);
    auto* menu = new QMenu(this);
    QAction* history = menu->addAction(QStringLiteral("用户历史资料"));
    history->setObjectName(QStringLiteral("N6"));
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("注销删除"));
    remove->setObjectName(QStringLiteral("N2"));
    connect(remove, &QAction::triggered, this, &TForm101::deleteCancelled);
    connect(history, &QAction::triggered, this, [this] {
        // The menu can be opened over an empty list, so a missing row is possible here.
        if (list_->currentRow() < 0)
            return;
        openMeterHistory(list_->currentValues().value(QStringLiteral("sbbh")).toString(), this);
    });
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the position arrives in viewport coordinates. Mapping from the view
    // itself would shift the menu by the size of the headers.
    connect(grid(), &QTableView::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(grid()->viewport()->mapToGlobal(p)); });

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // The value labels are collected in this order, and showStatus() fills them by index:
    // values_[2], for example, is the cheque count.
    for (const char* label : {"现金户数：", "现金金额：", "支票户数：", "支票金额：", "代收金额：", "总金额："}) {
        bar->addWidget(new QLabel(QString::fromUtf8(label), this));
        auto* v = new QLabel(QStringLiteral("0"), this);
        bar->addWidget(v);
        values_ << v;
    }
    layout->addWidget(bar);

    // The operators, figures and rows are loaded before the filters are connected, so setting up
    // the controls does not start further queries.
    fillOperators();
    status_ = OpeningCashStatus(*db_, period());
    runList(OpeningRows(*db_, period()));
    showStatus();
    connect(start_, &QDateEdit::dateChanged, this, &TForm101::refreshCashSummary);
    connect(end_, &QDateEdit::dateChanged, this, &TForm101::refreshCashSummary);
    connect(station_, &QComboBox::currentTextChanged, this, &TForm101::refreshCashSummary);
    connect(kind_, &QButtonGroup::idClicked, this, &TForm101::refreshCashSummary);
    // textActivated fires on a choice by the user, not on a refill from code. Choosing the same
    // operator again therefore runs the query again, while fillOperators() does not.
    connect(operators_, &QComboBox::textActivated, this, &TForm101::operatorChanged);
}

TForm101::~TForm101() = default;

QTableView* TForm101::grid() const { return list_->view(); }

// Read from the controls at every call, so a query uses the dates as they stand at that moment.
// The order of the two dates is not checked here.
CashPeriod TForm101::period() const
{
    return {start_->date(), end_->date(), appContext().DepartmentCode};
}

// The operators depend on the period, so the box is rebuilt on each refresh and the earlier choice
// is lost. Its signals are blocked meanwhile, so the refill is not taken for a selection.
void TForm101::fillOperators()
{
    const QSignalBlocker block(operators_);
    operators_->clear();
    operators_->addItems(CashOperators(*db_, period()));
}

void TForm101::showStatus()
{
    // Must keep the order in which the constructor created the status bar labels.
    const QStringList v{status_.cashCount, status_.cashAmount, status_.chequeCount, status_.chequeAmount, status_.collected, status_.total};
    for (int i = 0; i < 6; ++i)
        values_[i]->setText(v[i]);
}

// Loads the rows of a query and notes which journal they belong to. The callers decide what to do
// with a failed query.
void TForm101::runList(const ListQuery& q)
{
    list_->setRows(readRecords(*db_, q.sql, q.binds));
    // Set after the rows are in place: if reading fails, the old rows and their old journal still
    // belong together, and saveNumber() keeps writing to the right table.
    listJournal_ = period().journal();
}

// Called by the grid when an edit of an invoice or receipt number ends. The whole row is passed
// along with the new text so the journal entry can be found, and the result tells the grid whether
// the edit holds.
bool TForm101::saveNumber(int row, const QString& column, const QString& text)
{
    try {
        {
            // Waiting for another station (a month-end), the window stays painted and says so.
            const WaitingWork waiting(this);
            // The remembered journal is used rather than period().journal(), because the dates may
            // already point to another month when a reload has failed and the old rows are still
            // listed.
            SaveJournalNumber(*db_, listJournal_, list_->model()->values(row), column, text);
        }
        return true;
    } catch (const LockWaitError& e) {
        warn(BusyWork::gaveUpText(e.message()), this);
        return false;
    } catch (const UserError& e) {
        warn(e.message(), this);
        return false;
    }
}

// Rebuilds the operator box, the figures and the rows for the current filters. All operators are
// included again, whichever one was chosen before.
void TForm101::refreshCashSummary()
{
    try {
        fillOperators();
        const StationChoice station = StationChoiceOf(station_->currentText());
        // The figures take the period and station but not the payment kind. Choosing cash narrows
        // the rows while the status bar still shows cash and cheque side by side.
        status_ = StationCashStatus(*db_, period(), station);
        const int k = kind_->checkedId();
        runList(StationRows(*db_, period(),
                            k == 0 ? PaymentKindChoice::Cash : k == 1 ? PaymentKindChoice::Cheque : PaymentKindChoice::All, station));
        showStatus();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Shows one operator's payments in the period. The station and payment kind do not go into these
// queries, so the rows may be wider than those filters suggest.
void TForm101::operatorChanged()
{
    try {
        status_ = OperatorCashStatus(*db_, period(), operators_->currentText());
        runList(OperatorRows(*db_, period(), operators_->currentText()));
        showStatus();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The query is wrapped in a function because RefreshCashByType does work before it returns its
// SQL. previewReport() calls it once the template has loaded.
void TForm101::summaryByType()
{
    previewReport(QStringLiteral("现金性质明细表"), QStringLiteral("frxDBDataset14"), QStringLiteral("现金收款按用水性质统计报表"),
                  [this] { return ListQuery{RefreshCashByType(*db_, period()), {}}; });
}

// The rows are queried anew for the period. The station, kind, operator or search that narrowed
// the list on screen has no effect on them.
void TForm101::printDetail()
{
    previewReport(QStringLiteral("现金明细表"), QStringLiteral("xjmx"), QStringLiteral("现金明细表"),
                  [this] { return CashDetailRows(*db_, period()); });
}

// Loads the template, runs the row query, attaches its result under the dataset name the template
// expects, and opens the preview. Template and dataset names must match, or the report finds no
// rows.
void TForm101::previewReport(const QString& templateName, const QString& dataset, const QString& title,
                             const std::function<ListQuery()>& rows)
{
    // Override cursors stack in Qt, so this one has to be restored before the preview or a warning
    // opens; otherwise that window would show the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Report r = LoadTemplateOrThrow(templateName); // before the rows, which may refresh a summary
        const ListQuery l = rows();
        QSqlQuery q = db_->query(l.sql, l.binds);
        r.addDataset(dataset, report::ReportDataset::fromQuery(q));
        // The period and figures are copied into the handler, so the report's variables do not
        // depend on later changes to the controls or to status_.
        const CashPeriod p = period();
        const CashStatus s = status_;
        r.setVariableHandler([p, s, title](const QString& name) -> std::optional<QString> {
            const QString v = CashReportVariable(name, p, s, title);
            // An empty text is handed back as no value, which leaves the variable unanswered by
            // this handler instead of setting it to blank.
            return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
        });
        QApplication::restoreOverrideCursor();
        r.preview(this);
    } catch (const UserError& e) {
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
    }
}

// Writes the export for the period first and asks about opening it afterwards, so declining leaves
// the file in place.
void TForm101::exportSheet()
{
    try {
        const QString folder = appContext().ProgramFolder;
        const QString path = ExportCashList(*db_, period(), folder);
        // The folder and txt/ are joined without a separator, so ProgramFolder needs to end in one
        // for the path in the message to read correctly.
        if (confirm(QStringLiteral("数据导出成功位置在") + folder + QStringLiteral("txt/") + QStringLiteral("按确认直接打开文件或取消以后打开！"), this))
            openFileOrSayWhere(path, this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm101::searchRecords(const QString& text)
{
    const ListQuery q = SearchCashRecords(*db_, period(), text);
    // A query without SQL means there is nothing to search for, and the current list stays.
    // Otherwise the rows are replaced while the status bar keeps the figures of the last filter.
    if (q.sql.isEmpty())
        return;
    try {
        runList(q);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// Asks for the selected row to be deleted, identified by its rid. Without a selection nothing
// happens.
void TForm101::deleteCancelled()
{
    if (list_->currentRow() < 0)
        return;
    try {
        bool deleted = false;
        {
            const WaitingWork waiting(this);
            deleted = DeleteCancelledRow(*db_, period(), list_->currentValues().value(QStringLiteral("rid")));
        }
        // The list is reloaded when a row was really removed. It comes back as the period's
        // opening list, so a search or filter that was showing before is replaced. By then the
        // inner block has ended and the waiting notice is gone.
        if (deleted)
            runList(OpeningRows(*db_, period()));
    } catch (const LockWaitError& e) {
        warn(BusyWork::gaveUpText(e.message()), this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
