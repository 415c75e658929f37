/*
 * Lists a month's items with their count and total amount, and prints or previews the same list
 * through a report template. The functions in vat_lists build the statements from one shared
 * condition and one set of binds, so the totals, the grid and the report select rows by the same
 * rules. The dialog fixes its month when it opens, loads the totals and then the paged grid; run()
 * reads totals and rows afresh. The cooperative flag, set by the two derived forms, picks the
 * variant.
 */
#include "printing/windows/vat_list_windows.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/platform/clock.h"
#include "core/filter/filter_queries.h"
#include "core/report/report.h"
#include "core/ui/bill_row_grid.h"
#include "core/text/number_format.h"
#include "core/ui/prompter.h"
#include "printing/water_invoice.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravik {

namespace vat_lists {

namespace {

QString items(const DocumentMonth& m)
{
    return monthTable(QStringLiteral("tsda"), m.month);
}

// Both variants take skfs=4 and a half-open date range, so an item dated exactly :b belongs to the
// next period. The cooperative list keeps zryh equal to :c; the other keeps those different from
// it and also requires hdrq to be null. A null zryh satisfies neither comparison in SQL.
QString where(bool cooperative)
{
    return QStringLiteral("skfs=4%1 and sfrq>=:a and sfrq<:b and zryh%2:c")
        .arg(cooperative ? QString() : QStringLiteral(" and hdrq is null"), cooperative ? QStringLiteral("=") : QStringLiteral("<>"));
}

QString condition(const DocumentMonth& m, bool cooperative)
{
    return QStringLiteral(" from %1 where %2").arg(items(m), where(cooperative));
}

// Shared by the grid and the report. The grid finds its columns by these names, so the alias ssje
// must stay in step with the column list in the dialog's constructor.
const QString kColumns = QStringLiteral("wydh,khqc,YHZH,KHYH,sssl,sfdj,round(sssl*sfdj,2) as ssje,SYXD,BYXD,SBBH");

} // namespace

// One set for every statement here: where() always uses :a, :b and :c, whichever variant is asked
// for.
Binds ListBinds(Db& db, const DocumentMonth& m)
{
    return {{QStringLiteral(":a"), db.dateValue(m.start)}, {QStringLiteral(":b"), db.dateValue(m.end)},
            {QStringLiteral(":c"), QStringLiteral("510")}};
}

Totals LoadTotals(Db& db, const DocumentMonth& m, bool cooperative)
{
    Totals t;
    // The sum is rounded once, while ssje is rounded in each row, so the two can differ. Two rows
    // of 0.004 show as 0.00 each, but their total is 0.008 and shows as 0.01.
    QSqlQuery q = db.query(QStringLiteral("select count(*) as sl, round(sum(sfdj*sssl),2) as je") + condition(m, cooperative),
                           ListBinds(db, m));
    if (q.next()) {
        if (!q.value(0).isNull())
            t.count = QString::number(q.value(0).toLongLong());
        // A sum over no rows is null in SQL, not 0. The amount then keeps the default Totals
        // starts with, while the count comes back as 0.
        if (!q.value(1).isNull())
            t.amount = format00(q.value(1).toDouble());
    }
    return t;
}

// Reads the whole list in one statement, for the report. rid breaks ties between equal wydh
// values, so the order is the same on every run.
QString ListSql(const DocumentMonth& m, bool cooperative, bool ordered)
{
    return QStringLiteral("select ") + kColumns + condition(m, cooperative) + (ordered ? QStringLiteral(" order by wydh nulls first, rid") : QStringLiteral(" order by rid"));
}

// The grid's counterpart of ListSql(), built from the same columns, table and condition. An empty
// order stands for plain rid order.
PagedListQuery PagedList(Db& db, const DocumentMonth& m, bool cooperative, bool ordered)
{
    return pagedList(kColumns, items(m), where(cooperative), ListBinds(db, m), ordered ? QStringLiteral("wydh") : QString());
}

} // namespace vat_lists

namespace {

QToolButton* speedItem(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

} // namespace

// The dialog opens a connection of its own. month_ is taken once, so a dialog left open past the
// end of the month still lists and prints the month it was opened in.
VatListDialog::VatListDialog(const QString& className, const QString& caption, bool cooperative, QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
    , cooperative_(cooperative)
    , month_(CurrentDocumentMonth())
{
    setObjectName(className);
    setWindowTitle(caption);
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    auto* print = speedItem(QStringLiteral("打印"), "SpeedItem9", this);
    auto* preview = speedItem(QStringLiteral("预览"), "SpeedItem8", this);
    auto* exit = speedItem(QStringLiteral("退出"), "SpeedItem22", this);
    bar->addWidget(print);
    bar->addWidget(preview);
    bar->addWidget(exit);
    if (cooperative) {
        auto* all = new QCheckBox(QStringLiteral("显示全部"), this); // kept from the original form; it does nothing
        all->setObjectName(QStringLiteral("CheckBox1"));
        bar->addWidget(all);
    }
    bar->addStretch(1);
    connect(print, &QToolButton::clicked, this, &VatListDialog::print);
    connect(preview, &QToolButton::clicked, this, &VatListDialog::preview);
    connect(exit, &QToolButton::clicked, this, &QDialog::accept);

    QList<BillRowColumn> columns;
    // The names must match the result columns of kColumns. The captions hold Chinese text and so
    // go through fromUtf8(), while the plain ASCII names can use fromLatin1().
    for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"wydh", "委邮单号"}, {"khqc", "开户全称"}, {"YHZH", "用户账号"}, {"KHYH", "开户银行"}, {"sssl", "本月用水"},
             {"sfdj", "收费单价"}, {"ssje", "收费金额"}, {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SBBH", "水表编号"}})
        columns << BillRowColumn{QString::fromLatin1(name), QString::fromUtf8(caption)};
    model_ = new BillRowModel(columns, this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("RxDBGrid1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(grid_, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    count_ = new QLabel(QStringLiteral("0"), this);
    amount_ = new QLabel(QStringLiteral("0.00"), this);
    status->addWidget(new QLabel(QStringLiteral("总数量："), this));
    status->addWidget(count_);
    status->addWidget(new QLabel(QStringLiteral("总金额："), this));
    status->addWidget(amount_);
    layout->addWidget(status);

    const vat_lists::Totals t = vat_lists::LoadTotals(*db_, month_, cooperative_);
    count_->setText(t.count);
    amount_->setText(t.amount);
    // The month's items can run to every VAT customer of the utility: read as the grid reaches them.
    model_->runByPages(*db_, vat_lists::PagedList(*db_, month_, cooperative_, !cooperative_));
}

VatListDialog::~VatListDialog() = default;

QString VatListDialog::countText() const
{
    return count_->text();
}

QString VatListDialog::amountText() const
{
    return amount_->text();
}

void VatListDialog::print()
{
    run(false);
}

void VatListDialog::preview()
{
    run(true);
}

// Both buttons come here and differ just in the last step. The template is loaded first, so if
// that fails the message appears before any query has run and the status bar keeps its figures.
void VatListDialog::run(bool toPreview)
{
    try {
        Report r = LoadTemplateOrThrow(QStringLiteral("增值票清单"));
        // The totals as they are now, like the rows printed under them (not as the window opened).
        const vat_lists::Totals t = vat_lists::LoadTotals(*db_, month_, cooperative_);
        count_->setText(t.count);
        amount_->setText(t.amount);
        // The report is always ordered by wydh, also for the cooperative list, whose grid is in
        // rid order. Rows on paper can therefore stand in another order than on screen.
        QSqlQuery q = db_->query(vat_lists::ListSql(month_, cooperative_, true), vat_lists::ListBinds(*db_, month_));
        r.addDataset(QStringLiteral("frxDBDataset14"), report::ReportDataset::fromQuery(q));
        r.setVariable(QStringLiteral("报表标题"), cooperative_ ? QStringLiteral("信社增值票清单") : QStringLiteral("增值票清单"));
        // The memos take their text from the status bar labels, so these must be updated first, as
        // above. The memo, variable and dataset names refer to the template and have to change
        // together with it.
        SetTemplateText(r, QStringLiteral("memo17"), count_->text());
        SetTemplateText(r, QStringLiteral("memo19"), amount_->text());
        SetTemplateText(r, QStringLiteral("memo5"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
        if (toPreview)
            r.preview(this);
        else
            r.print();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

// The variant without the cooperative flag: items with hdrq still null, and a grid ordered by
// wydh.
TForm866::TForm866(QWidget* parent)
    : VatListDialog(QStringLiteral("TForm866"), QStringLiteral("增值税票清单"), false, parent)
{
}

// The cooperative variant: hdrq is not tested, the grid runs in rid order and the report gets its
// own title.
TForm8666::TForm8666(QWidget* parent)
    : VatListDialog(QStringLiteral("TForm8666"), QStringLiteral("信社增值税票清单"), true, parent)
{
}

} // namespace ravik
