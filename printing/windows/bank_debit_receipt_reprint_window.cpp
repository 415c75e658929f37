/*
 * Reprints collection receipts of TForm53's route, with numbers drawn from that window's number
 * box. Marks in sf.sele carry the selection from pickRange to pickedRows, and printRow wraps each
 * row in a ReprintHost through which the receipt code asks for its date, phones and operator code.
 * The window is borrowed and must stay alive as long as the dialog. Database errors in the picking
 * actions end as a warning, and the list is still brought up to date afterwards.
 */
#include "printing/windows/bank_debit_receipt_reprint_window.h"

#include "core/app_context.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_receipts.h"
#include "printing/windows/bank_debit_receipt_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {

// The dialog as the receipt's host: TForm53's phones, the dialog's date, the month figure on a
// sanitation-only receipt.
class ReprintHost : public ReceiptHost {
public:
    // The host copies the row but borrows the window. One host serves one receipt, since
    // receiptRow returns the same row at each call.
    ReprintHost(TForm53* w, const ChargeRow& row) : w_(w), row_(row) {}
    QDate receiptDate() const override { return w_->printDate(); }
    ChargeRow receiptRow() const override { return row_; }
    QString receiptPhone(int k) const override { return w_->phone(k); }
    QString receiptOperatorCode() const override { return appContext().OperatorCode; }
    // These two fixed answers set the kind of receipt: not a collection item, and with the month
    // figure kept when sanitation is the sole charge.
    bool receiptForCollectionItem() const override { return false; }
    bool receiptSanitationMonths() const override { return true; }

private:
    TForm53* w_;
    ChargeRow row_;
};

} // namespace

// The window must not be null: its number box is fetched while the base is being built, before
// window_ is set.
TForm72::TForm72(TForm53* window, QWidget* parent)
    : ReprintDialog(QStringLiteral("TForm72"), QStringLiteral("代收票重打"), window->numberBox(),
                    std::make_unique<Db>(appContext().Connection), parent)
    , window_(window)
    , dept_(appContext().DepartmentCode)
{
    setNumberCaption(QStringLiteral("卫票号码："));
    setNumberWarning(8, QStringLiteral("代收票号码不能超过8位！"));
    setColumns({{"WSFP", "代收票号"}, {"YHBH", "用户编号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"WJBH", "机号"},
                {"YHMC", "用户名称"}, {"YHDZ", "用户地址"}, {"KHQC", "开户全称"}, {"YHZH", "用户账号"},
                {"SFDJ", "收费单价"}, {"ZNJ", "滞纳金"}, {"ZNYF", "滞纳月数"}, {"BYSF", "本月水费"},
                {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"}, {"SSSL", "本月用水"}});
    auto* order = new QGroupBox(QStringLiteral("查询顺序"), this);
    order->setObjectName(QStringLiteral("RadioGroup1"));
    auto* byPosition = new QRadioButton(QStringLiteral("抄表顺序"), order);
    auto* byNumber = new QRadioButton(QStringLiteral("发票号码"), order);
    byPosition->setChecked(true);
    auto* ol = new QHBoxLayout(order);
    ol->addWidget(byPosition);
    ol->addWidget(byNumber);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, order);
    // One connection is enough, because choosing either button toggles byNumber. The default
    // choice was made earlier and so triggers no listing.
    connect(byNumber, &QRadioButton::toggled, this, [this](bool on) { listBy(on); });
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("起始编号"), this, &TForm72::setStartPosition);
    menu->addAction(QStringLiteral("结束编号"), this, &TForm72::setEndPosition);
    menu->addAction(QStringLiteral("全部选定"), this, &TForm72::pickRange);
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QTableView::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(grid()->viewport()->mapToGlobal(p)); });
    // The list needs an SQL text and its route and department before refreshRows can show it.
    // Clearing the marks in between removes picks left from earlier work, which pickedRows would
    // otherwise return for printing.
    setList(bank_debit_receipts::ReprintListSql(false),
            {{QStringLiteral(":c"), window_->route()}, {QStringLiteral(":d"), dept_}});
    clearMarks();
    refreshRows();
}

TForm72::~TForm72() = default;

void TForm72::listBy(bool receiptNumber)
{
    // The route is asked of the window at each listing, not stored here; the flag changes the SQL
    // text while the parameters stay the same.
    setList(bank_debit_receipts::ReprintListSql(receiptNumber),
            {{QStringLiteral(":c"), window_->route()}, {QStringLiteral(":d"), dept_}});
}

int TForm72::currentPosition() const
{
    // With no row selected the result is 0, which then acts as a real bound: start 0 and end 12
    // mark wjbh from 0 up to 12.
    const int row = grid()->currentIndex().row();
    return row < 0 ? 0 : rowAt(row).text("wjbh").toInt();
}

void TForm72::setStartPosition()
{
    start_ = currentPosition();
}

void TForm72::setEndPosition()
{
    end_ = currentPosition();
}

void TForm72::pickRange()
{
    try {
        // Adds to the marks already set, so two ranges picked in turn, say 3 to 5 and 10 to 12,
        // are both printed. A start above the end matches no row.
        db().exec(QStringLiteral("update sf set sele='1' where xlbh=:c and bmdm=:d and skfs=1 and wspz=1 "
                                 "and wjbh>=:a and wjbh<=:b"),
                  {{QStringLiteral(":c"), window_->route()}, {QStringLiteral(":d"), dept_},
                   {QStringLiteral(":a"), start_}, {QStringLiteral(":b"), end_}});
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    // Runs after a failed update too, so the grid shows what the database really holds.
    listBy(false);
}

QList<ChargeRow> TForm72::pickedRows() const
{
    QList<ChargeRow> rows;
    // Reads the marks from the table, not from the grid, and returns a separate list, so relisting
    // during printing cannot disturb the rows still to come.
    QSqlQuery q = db().query(QStringLiteral("select * from sf where sele=:a and skfs=1 and xlbh=:c and bmdm=:d "
                                            "order by wjbh, rid"),
                             {{QStringLiteral(":a"), QStringLiteral("1")}, {QStringLiteral(":c"), window_->route()},
                              {QStringLiteral(":d"), dept_}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

bool TForm72::printRow(const ChargeRow& row)
{
    // The temporary host lives until ReprintRouteReceipt returns, so that call may use it freely
    // but must not keep a reference to it.
    const bool printed = printNumbered(
        [&](QString& box) { return bank_debit_receipts::ReprintRouteReceipt(db(), dept_, ReprintHost(window_, row), box); });
    // The result is saved first because the relisting happens whether or not the receipt was
    // printed.
    listBy(true); // by receipt number once printed
    return printed;
}

void TForm72::unpickAll()
{
    try {
        clearListMarks(); // the listed rows only
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    refreshRows();
}

} // namespace ravik
