/*
 * Picks already numbered invoices on the route loaded in TForm52 and prints them again with
 * numbers from that window's number box. Picks live in the database as sele='1' on sf rows:
 * pickRange sets them, pickedRows reads them back, and printRow reprints one such row. The
 * constructor lists the route and then clears old marks, so the dialog opens with nothing picked.
 * Route, date, phone and banks are read from the window at each use, so the window must outlive
 * the dialog.
 */
#include "printing/windows/bank_debit_invoice_reprint_window.h"

#include "core/app_context.h"
#include "core/ui/prompter.h"
#include "printing/bank_debit_invoices.h"
#include "printing/windows/bank_debit_invoice_window.h"

#include <QLineEdit>

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ravik {

namespace {

// Gives the dialog a Db of its own, which the ReprintDialog base takes over, so its queries do not
// go through TForm52's db_.
std::unique_ptr<Db> openDb()
{
    return std::make_unique<Db>(appContext().Connection);
}

} // namespace

TForm71::TForm71(TForm52* window, QWidget* parent)
    : ReprintDialog(QStringLiteral("TForm71"), QStringLiteral("划款发票重打"), window->numberBox(), openDb(), parent)
    , window_(window)
    , dept_(appContext().DepartmentCode)
{
    setNumberWarning(9, QStringLiteral("发票号码不能超过9位！"));
    setColumns({{"FPBH", "发票编号"}, {"YHBH", "用户编号"}, {"XLBH", "线"}, {"SBBH", "水表编号"}, {"WJBH", "机号"},
                {"YHMC", "用户名称"}, {"YHDZ", "用户地址"}, {"KHQC", "开户全称"}, {"KHYH", "开户银行"},
                {"YHZH", "用户账号"}, {"SFDJ", "收费单价"}, {"ZNJ", "滞纳金"}, {"ZNYF", "滞纳月数"},
                {"BYSF", "本月水费"}, {"SYXD", "上月行度"}, {"BYXD", "本月水度"}, {"SSJE", "收费金额"},
                {"SSSL", "本月用水"}});

    auto* order = new QGroupBox(QStringLiteral("查询顺序"), this);
    order->setObjectName(QStringLiteral("RadioGroup1"));
    auto* byPosition = new QRadioButton(QStringLiteral("抄表顺序"), order);
    auto* byNumber = new QRadioButton(QStringLiteral("发票号码"), order);
    byPosition->setChecked(true);
    auto* orderLayout = new QHBoxLayout(order);
    orderLayout->addWidget(byPosition);
    orderLayout->addWidget(byNumber);
    // The cast is unchecked: the base dialog's layout must be a QVBoxLayout. Index 1 places the
    // box second from the top.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, order);
    // Connected after setChecked, so building the box starts no query. The two buttons exclude
    // each other, so byNumber's signal covers both choices: on lists by number, off by position.
    connect(byNumber, &QRadioButton::toggled, this, [this](bool on) { listBy(on); });

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addAction(QStringLiteral("起始编号"), this, &TForm71::setStartPosition);
    menu->addAction(QStringLiteral("结束编号"), this, &TForm71::setEndPosition);
    menu->addAction(QStringLiteral("全部选定"), this, &TForm71::pickRange);
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QTableView::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(grid()->viewport()->mapToGlobal(p)); });

    setList(bank_debit::ReprintListSql(false),
            {{QStringLiteral(":c"), window_->printRoute()}, {QStringLiteral(":d"), dept_}});
    clearMarks(); // the marks of the whole table, as other windows left them
    refreshRows();
}

TForm71::~TForm71() = default;

void TForm71::listBy(bool invoiceNumber)
{
    setList(bank_debit::ReprintListSql(invoiceNumber),
            {{QStringLiteral(":c"), window_->printRoute()}, {QStringLiteral(":d"), dept_}});
}

int TForm71::currentPosition() const
{
    // Without a current row the index is -1 and the position 0. Otherwise it is the row's wjbh,
    // not its place in the grid, so it keeps its meaning when the order changes.
    const int row = grid()->currentIndex().row();
    return row < 0 ? 0 : rowAt(row).text("wjbh").toInt();
}

void TForm71::setStartPosition()
{
    start_ = currentPosition();
}

void TForm71::setEndPosition()
{
    end_ = currentPosition();
}

void TForm71::pickRange()
{
    try {
        // Both ends are included: start 5 and end 9 mark wjbh 5 to 9, while start 9 and end 5 mark
        // nothing. Earlier marks outside the range stay set.
        db().exec(QStringLiteral("update sf set sele='1' where sfbz=1 and xlbh=:c and bmdm=:d and kpbz=1 "
                                 "and wjbh>=:a1 and wjbh<=:b1"),
                  {{QStringLiteral(":c"), window_->printRoute()}, {QStringLiteral(":d"), dept_},
                   {QStringLiteral(":a1"), start_}, {QStringLiteral(":b1"), end_}});
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    listBy(false);
}

QList<ChargeRow> TForm71::pickedRows() const
{
    QList<ChargeRow> rows;
    // The rid settles equal wjbh values, so the printing order is fixed whatever order the grid
    // shows.
    QSqlQuery q = db().query(QStringLiteral("select * from sf where fpbh is not null and sele=:a and xlbh=:c "
                                            "and bmdm=:d order by wjbh, rid"),
                             {{QStringLiteral(":a"), QStringLiteral("1")},
                              {QStringLiteral(":c"), window_->printRoute()}, {QStringLiteral(":d"), dept_}});
    while (q.next())
        rows << ChargeRow::fromRecord(q.record());
    return rows;
}

bool TForm71::printRow(const ChargeRow& row)
{
    return printNumbered([&](QString& box) {
        // The closing false selects the reprint form of the options, which fills the bank name
        // when it is found and does not clear it first.
        return bank_debit::ReprintInvoice(db(), dept_, row,
                                          WaterInvoiceOptions::bankDebit(window_->printDate(), window_->departmentPhone(),
                                                                         window_->printRoute(), window_->banks(), false),
                                          box);
    });
}

void TForm71::unpickAll()
{
    try {
        clearMarks(QStringLiteral("fpbh is not null"));
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
    refreshRows();
}

} // namespace ravik
