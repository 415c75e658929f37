/*
 * Searches the department's bill rows in sf by water type, customer type, meter size and an unpaid
 * mark, and shows them with a count, a volume and an amount. The criteria boxes are filled from
 * lookup tables through the window's own database object, which must exist before them. search()
 * and print() each build a CustomerQuery from the boxes; search() pages the rows into the grid and
 * sums them, while print() reads the rows for a report template. Database and input errors arrive
 * as UserError and end in a warning.
 */
#include "reports/windows/customer_type_query_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/platform/clock.h"
#include "core/report/report.h"
#include "core/ui/bill_row_grid.h"
#include "core/ui/busy_work.h"
#include "reports/customer_query.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {
// These names serve as the select list and, split at the commas, as the grid's fields. They pair
// with kTitles by position, so a column added or moved here needs the same change there. A space
// after a comma would become part of the field name.
const char* const kColumns =
    "YHBH,SBBH,XLBH,WJBH,YHMC,YHDZ,YHXZ,BYSF,JBDS,SYXD,BYXD,BYYS,ZNJ,ZNYF,FJF,CZF,WSCLF,AQF,SSJE,KHQC,SBKJ,KHYH,SSSL,LHRQ,CBRQ,SFRQ,YHZH";
const QStringList kTitles{"用户编号", "水表编号", "线",       "机号",     "用户名称", "用户地址", "水质",     "本月水费", "底数",
                          "上月行度 ", "本月行度", "本月用水", "滞纳金",   "滞纳月数", "附加费",   "拆装费",   "排污费",   "安全费",
                          "实收金额", "开户全称", "水表口径", "开户银行", "实收水量", "立户日期", "抄表日期", "收费日期", "银行账号"};

// Builds an editable box whose first and preselected entry is the text for all values, followed by
// the first column of the query. Nulls are skipped and padding is trimmed. As the box is editable,
// its text may be something that is not in the list.
QComboBox* criteriaBox(const char* name, QWidget* parent, Db& db, const QString& sql)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->addItem(QString::fromUtf8(kAllText));
    QSqlQuery q = db.query(sql);
    while (q.next())
        if (!q.value(0).isNull())
            box->addItem(q.value(0).toString().trimmed());
    box->setCurrentIndex(0);
    return box;
}
}

TForm96::TForm96(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm96"));
    setWindowTitle(QStringLiteral("按性质统计报表"));
    auto* criteria = new QGroupBox(this);
    type_ = criteriaBox("ComboBox1", criteria, *db_, QStringLiteral("select SZHY from YSXZK order by rid"));
    customerType_ = criteriaBox("ComboBox2", criteria, *db_, QStringLiteral("select HZHY from YHXZK order by rid"));
    size_ = criteriaBox("ComboBox3", criteria, *db_, QStringLiteral("select SBKJ from SBKJK order by rid"));
    unpaid_ = new QCheckBox(QStringLiteral("欠费"), criteria);
    unpaid_->setObjectName(QStringLiteral("CheckBox1"));
    unpaid_->setChecked(true);
    auto* searchButton = forms::button(QStringLiteral("搜索"), "BitBtn1", criteria);
    auto* printButton = forms::button(QStringLiteral("打印"), "BitBtn3", criteria);
    auto* exitButton = forms::button(QStringLiteral("退出"), "BitBtn2", criteria);
    auto* cl = new QHBoxLayout(criteria);
    for (auto [label, box] : {std::pair{"用水性质：", type_}, std::pair{"用户性质：", customerType_}, std::pair{"水表口径：", size_}}) {
        cl->addWidget(new QLabel(QString::fromUtf8(label), criteria));
        cl->addWidget(box);
    }
    cl->addWidget(unpaid_);
    cl->addWidget(searchButton);
    cl->addWidget(printButton);
    cl->addWidget(exitButton);

    // Every bill row of the department may match: the rows are read as the clerk scrolls to them.
    QList<BillRowColumn> columns;
    const QStringList names = QString::fromLatin1(kColumns).split(QLatin1Char(','));
    for (int i = 0; i < names.size(); ++i) {
        BillRowColumn c{names[i], kTitles[i]};
        c.verbatim = true;
        columns << c;
    }
    grid_ = new BillRowGrid(columns, this);
    grid_->view()->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setRowHeaderShown(false);
    grid_->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid_->setMinimumSize(760, 320);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    count_ = new QLabel(QStringLiteral("0"), status);
    volume_ = new QLabel(QStringLiteral("0"), status);
    amount_ = new QLabel(QStringLiteral("0"), status);
    // The empty label takes the first place in the bar without stretch, and the three value labels
    // share the spare width equally.
    status->addWidget(new QLabel(status));
    for (auto [label, value] : {std::pair{"用户总数：", count_}, std::pair{"用水方数：", volume_}, std::pair{"应收金额：", amount_}}) {
        status->addWidget(new QLabel(QString::fromUtf8(label), status));
        status->addWidget(value, 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grid_, 1);
    layout->addWidget(status);

    connect(searchButton, &QPushButton::clicked, this, &TForm96::search);
    connect(printButton, &QPushButton::clicked, this, &TForm96::print);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here and not in the header because the header only declares Db, and unique_ptr needs the
// full type to delete it.
TForm96::~TForm96() = default;

QStringList TForm96::figures() const { return {count_->text(), volume_->text(), amount_->text()}; }

void TForm96::search()
{
    // Old figures and rows are cleared before anything can fail, so an unsuccessful search does
    // not leave the previous result beside the new criteria.
    for (QLabel* l : {count_, volume_, amount_})
        l->setText(QStringLiteral("0"));
    grid_->setRows({});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Lives inside the try block, so it has ended before the handler below opens its warning.
        const BusyWork busy(this);
        const CustomerQuery q = BuildCustomerQuery(*db_, appContext().DepartmentCode, type_->currentText(),
                                                   customerType_->currentText(), size_->currentText(), unpaid_->isChecked());
        // The first rows show while the database counts and sums them all.
        grid_->model()->runByPages(*db_, QString::fromLatin1(kColumns), QStringLiteral("sf"), q.where, q.binds);
        // Uses the same query object as the grid, so the three figures are taken under the same
        // condition as the rows.
        const CustomerSummary s = SummariseCustomers(*db_, q);
        count_->setText(s.count);
        volume_->setText(s.volume);
        amount_->setText(s.amount);
    } catch (const UserError& e) {
        // Override cursors are stacked: the one set above needs exactly one restore on this path
        // and one on the normal path. It comes before the warning so that the message box does not
        // show the wait cursor.
        QApplication::restoreOverrideCursor();
        warn(e.message(), this);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TForm96::print()
{
    try {
        // search() keeps no query, so it is built again from the criteria boxes.
        const CustomerQuery q = BuildCustomerQuery(*db_, appContext().DepartmentCode, type_->currentText(),
                                                   customerType_->currentText(), size_->currentText(), unpaid_->isChecked());
        Report r = Report::load(QStringLiteral("按性质查询报表.FR3"));
        // A missing template is reported before the rows are read, which spares a possibly long
        // query.
        if (!r.exists()) {
            warn(QStringLiteral("报表模板文件“报表/按性质查询报表.FR3”不存在，无法打印。"), this);
            return;
        }
        // Both texts go into one arg() call, which replaces the two places in a single pass. With
        // chained calls, a percent sign followed by a digit in the first text could be taken for a
        // placeholder. The values themselves still travel as binds.
        QSqlQuery rows = db_->query(QStringLiteral("select %1 from sf where %2").arg(QString::fromLatin1(kColumns), q.where), q.binds);
        r.addDataset(QStringLiteral("frxDBDataset14"), report::ReportDataset::fromQuery(rows));
        r.setText(QStringLiteral("memo21"), Clock::instance().today().toString(QStringLiteral("yyyy-MM-dd")));
        r.setText(QStringLiteral("memo10"), count_->text());
        // Only the title variable is answered here; for other names the empty result says that
        // this window has no value for them.
        r.setVariableHandler([](const QString& v) -> std::optional<QString> {
            return v == QStringLiteral("报表标题") ? std::optional<QString>(QStringLiteral("按性质查询用户报表")) : std::nullopt;
        });
        r.preview(this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

} // namespace ravik
