/*
 * Wires the toolbar and the grid menu of TForm2 to actions that work on two row sets: the grid's
 * own rows, and the rows of table sf whose SELE is 1. Modifying starts in prepareModify, which
 * re-reads the current row, keeps the amount and meter size and asks about a paid row; TForm24
 * then compares against those kept values and calls refreshCurrentRow after a save. Marks are
 * written to sf first and to the grid only when that succeeded. As they are stored in the table,
 * listing, printing and clearing them reach rows outside the current list too.
 */
#include "accounts/windows/customer_maintenance_window.h"

#include "accounts/windows/customer_detail_window.h"
#include "accounts/customer_prints.h"
#include "core/app_context.h"
#include "core/filter/query_condition.h"
#include "core/main_window/main_window_operations.h"
#include "core/report/report.h"
#include "core/ui/prompter.h"
#include "core/ui/record_store.h"
#include "core/util/user_error.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

namespace ravik {

namespace {

// The warning of a charge state before a paid row is modified.
QString paidRowWarning(int state)
{
    switch (state) {
    case 1: return QStringLiteral("银行已划款!选择确认更改或取消退出！");
    case 2: return QStringLiteral("已收现金!选择确认更改或取消退出！");
    case 3: return QStringLiteral("委邮,已回!选择确认更改或取消退出！");
    case 4: return QStringLiteral("增值,已回!选择确认更改或取消退出！");
    case 5: return QStringLiteral("手开票收费!选择确认更改或取消退出！");
    case 6: return QStringLiteral("送银行划款!选择确认更改或取消退出！");
    case 7: return QStringLiteral("托收,未回!选择确认更改或取消退出！");
    case 9: return QStringLiteral("已收支票!选择确认更改或取消退出！");
    case 10: return QStringLiteral("已分摊收费!选择确认更改或取消退出！");
    default: return {};
    }
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : CustomerListWindow(SearchVariant::Maintenance, maintenanceColumns(), QStringLiteral("查询资料："), parent)
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("用户资料修改"));

    connect(addButton(QStringLiteral("搜索"), "SpeedButton1"), &QPushButton::clicked, this, &TForm2::search);
    connect(addButton(QStringLiteral("修改"), "SpeedButton2"), &QPushButton::clicked, this, &TForm2::modify);
    connect(addButton(QStringLiteral("明细"), "SpeedButton3"), &QPushButton::clicked, this, &TForm2::showDetail);
    connect(addButton(QStringLiteral("查询"), "SpeedButton4"), &QPushButton::clicked, this, &TForm2::RunCustomQuery);
    connect(addButton(QStringLiteral("打印选定"), "SpeedButton5"), &QPushButton::clicked, this, &TForm2::PrintSelectedRows);
    connect(addButton(QStringLiteral("修改卡号"), "SpeedButton6"), &QPushButton::clicked, this,
            [this] { openModal(QStringLiteral("TForm9912")); });
    connect(addButton(QStringLiteral("阶梯查询"), "SpeedButton7"), &QPushButton::clicked, this,
            [this] { openModal(QStringLiteral("TF_jncs1")); });
    connect(addButton(QStringLiteral("导出EX"), "SpeedButton8"), &QPushButton::clicked, this,
            [this] { openModal(QStringLiteral("TForm21")); });
    connect(addButton(QStringLiteral("退出"), "SpeedButton9"), &QPushButton::clicked, this, &TForm2::exitWindow);
    // Has to follow the last addButton, because the stretch it appends closes the row of buttons.
    finishToolbar();

    QMenu* m = PopupMenu1;
    m->addAction(QStringLiteral("用户历史资料"), this, &TForm2::openHistory);
    m->addAction(QStringLiteral("将所有虚选的确认选定"), this, [this] { markHighlighted(true); });
    m->addAction(QStringLiteral("将虚选的全部取消选定"), this, [this] { markHighlighted(false); });
    m->addAction(QStringLiteral("打印收费收据"), this, &TForm2::printReceipt);
    QMenu* cards = m->addMenu(QStringLiteral("打印抄表册"));
    cards->addAction(QStringLiteral("抄表册正面"), this, [this] { printCard(true); });
    cards->addAction(QStringLiteral("抄表册背面"), this, [this] { printCard(false); });
    cards->addAction(QStringLiteral("打印账号"), this, [this] {
        const QVariantMap row = currentRow();
        // PrintAccountOnCard gets the row directly, so the empty list is handled here; the other
        // print items test for it inside their methods.
        if (!row.isEmpty())
            PrintAccountOnCard(row);
    });
    m->addAction(QStringLiteral("所有选定"), this, &TForm2::listMarked);
    m->addAction(QStringLiteral("清除选定"), this, &TForm2::clearMarks);
    m->addAction(QStringLiteral("修改日志"), this, &TForm2::openChangeLog);
    m->addAction(QStringLiteral("将查询的记录全部选定"), this, &TForm2::markAllListed);
    QMenu* files = m->addMenu(QStringLiteral("文件发送"));
    files->addAction(QStringLiteral("发送市政文件"), this, [this] { openModal(QStringLiteral("TForm200902")); });
    files->addAction(QStringLiteral("市政新开户文件"), this,
                     [] { runMainWindowOperation(QStringLiteral("ExportSanitationCustomerList")); });
    // Lets several rows be highlighted at once, which markHighlighted depends on.
    grid_->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

qint64 TForm2::currentRid() const
{
    // The rid names the record in table sf and stays valid across lists, while the row index is
    // only a position in the present list.
    return grid_->model()->rid(grid_->currentRow());
}

void TForm2::refreshCurrentRow()
{
    const int row = grid_->currentRow();
    if (row < 0)
        return;
    // Copies the stored columns over the model's values one by one, without running the list
    // again, so the selection and the other rows stay. If no record comes back, the loop has
    // nothing to copy and the old values remain.
    const QVariantMap fresh = readRecord(*db_, QStringLiteral("sf"), grid_->model()->rid(row));
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        grid_->model()->setValue(row, it.key(), it.value());
}

void TForm2::refreshList()
{
    // Taken before runList, which selects row 0. The position is restored by index and not by rid,
    // so when rows have come or gone another record can stand there.
    const int row = grid_->currentRow();
    runList(grid_->model()->query());
    grid_->setCurrentRow(row);
}

void TForm2::modify()
{
    if (prepareModify())
        openModal(QStringLiteral("TForm24"));
}

bool TForm2::prepareModify()
{
    refreshCurrentRow(); // the form loads the row as it is stored now, not as the list found it
    // Must be read after the refresh, or the checks below and the values kept for the form would
    // rest on stale figures.
    const QVariantMap row = currentRow();
    if (row.isEmpty()) {
        warn(QStringLiteral("记录不存在！"), this);
        return false;
    }
    const QVariant amount = row.value("ssje");
    // TForm24::confirm compares its own total with this amount to tell whether the money changed.
    // Both are rounded half away from zero, so the comparison does not trip over floating-point
    // residue. A null amount counts as Money().
    AmountAtOpen = amount.isNull() ? Money() : Money::fromDouble(amount.toDouble(), Rounding::HalfAwayFromZero);
    // Kept as trimmed text because it is later compared with the text of the form's meter size
    // box; null becomes an empty text.
    MeterSizeAtOpen = row.value("sbkj").isNull() ? QString() : valueText(row.value("sbkj")).trimmed();
    const int state = row.value("sfbz").toInt();
    // A byxd of -1 stands for a month without a reading; null does not count as unread here.
    const bool unread = !row.value("byxd").isNull() && row.value("byxd").toDouble() == -1;
    if (!row.value("sfbz").isNull() && state != 0) {
        // The unread text goes ahead of the state's own. With sfbz 2 and byxd -1 the operator sees
        // the unread question instead of the cash one. State 8 with a real reading has an empty
        // text and returns false without a question, while state 8 with byxd -1 is asked about and
        // passes on a yes.
        const QString text = unread ? QStringLiteral("已收欠费但本月未有行至数!选择确认更改或取消退出！") : paidRowWarning(state);
        if (text.isEmpty() || !confirm(text, this))
            return false; // charge state 8 or an unknown one opens nothing
    }
    return true;
}

void TForm2::showDetail()
{
    const QVariantMap row = currentRow();
    if (row.isEmpty()) {
        warn(QStringLiteral("无记录不存在！"), this);
        return;
    }
    try {
        // The window is built inside the try as well, so a UserError raised during its
        // construction ends in the same message as one from exec.
        TForm89 view(row, Panel1, this);
        view.exec();
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm2::RunCustomQuery()
{
    TiForm filter(this);
    filter.setFields(customerFilterFields());
    // Gives the filter window this list as its target, so a fixed or saved query can replace the
    // rows through replaceList while the filter is still open.
    filter.setListTarget(this);
    filter.exec();
    // Copied before the early return, so these members hold the operator's latest choices even
    // when no conditions were accepted.
    SaveQueryRequested = filter.SaveQueryRequested;
    SaveQueryName = filter.SaveQueryName;
    SelectQueriedRows = filter.SelectQueriedRows;
    if (!filter.ConditionsAccepted)
        return; // the fixed and saved queries replaced the list themselves
    try {
        const ListQuery q = applyAcceptedConditions(*db_, filter.conditions(), SelectQueriedRows, SaveQueryRequested,
                                                    SaveQueryName, appContext().DepartmentCode);
        // Calls the model directly and not through runList, because an error here needs its own
        // caption and introduction, and runList would already have shown the bare message.
        grid_->model()->run(*db_, q);
        grid_->setCurrentRow(0);
    } catch (const UserError& e) {
        warnWithCaption(QStringLiteral("出错提示"),
                        QStringLiteral("数据库访问失败！请参照以下出错提示进行修正。") + QStringLiteral("\r\r") + e.message(), this);
    }
}

void TForm2::PrintSelectedRows()
{
    try {
        // Reads the marks from the table and not from the grid, so marked rows outside the current
        // list are printed too.
        const QList<QVariantMap> rows = readRecords(*db_, QStringLiteral("select * from sf where SELE = 1 order by rid"));
        Report r = Report::load(QStringLiteral("选定打印表"));
        QList<QVariantMap> upper; // the template names its fields in capitals
        for (const QVariantMap& row : rows) {
            QVariantMap u;
            // For example yhmc becomes YHMC. The rid is left out, as it is the record's internal
            // key and not a column of the printout.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                if (it.key() != QLatin1String("rid"))
                    u.insert(it.key().toUpper(), it.value());
            upper << u;
        }
        r.addDataset(QStringLiteral("sdmx"), report::ReportDataset::fromMaps(upper));
        r.setText(QStringLiteral("memo17"), QString::number(rows.size()));
        r.setVariable(QStringLiteral("报表标题"), QStringLiteral("选定明细表"));
        r.preview(this);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm2::listMarked()
{
    runList({QStringLiteral("select * from sf where SELE = 1 order by rid"), {}});
}

void TForm2::clearMarks()
{
    try {
        // Every marked row of every department and workstation.
        db_->exec(QStringLiteral("update sf set SELE = 0 where SELE = 1"));
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    const int row = grid_->currentRow();
    // Running the statement again shows the cleared marks. After listMarked the list becomes
    // empty, since its statement asks for SELE = 1 and no row matches any more.
    runList(grid_->model()->query());
    grid_->setCurrentRow(row);
}

// Takes positions in the grid and translates each to its rid for the update. The updates share one
// transaction, and the model is touched only after the commit, so a failure on the third of five
// rows leaves the marks shown in the grid as they were.
void TForm2::markRows(const QList<int>& rows, int value)
{
    try {
        Transaction t(*db_);
        for (int r : rows)
            db_->exec(QStringLiteral("update sf set SELE = :v where rid = :r"), {{":v", value}, {":r", grid_->model()->rid(r)}});
        t.commit();
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    for (int r : rows)
        grid_->model()->setValue(r, QStringLiteral("SELE"), value);
}

void TForm2::markAllListed()
{
    QList<int> rows;
    // Goes over the whole model, including rows that have not been scrolled into view, and not
    // just the highlighted ones.
    for (int i = 0; i < grid_->model()->rowCount(); ++i)
        rows << i;
    markRows(rows, 1);
    info(QStringLiteral("OK"), this);
}

void TForm2::markHighlighted(bool mark)
{
    // The highlighted rows themselves, by their rid: another row with the same meter number
    // (another department's) is left alone.
    markRows(grid_->highlightedRows(), mark ? 1 : 0);
}

void TForm2::openChangeLog()
{
    // The meter number travels through appContext because openModal takes only a class name. It
    // must be set before the window opens; on an empty list it is an empty text.
    appContext().LogMeterNo = currentRow().value("sbbh").toString().trimmed();
    openModal(QStringLiteral("TRZ"));
}

} // namespace ravik
