/*
 * Lists one route's deferred accounts through the RouteListWindow base and adds a click that flips
 * the mark of the current row in the database first and in the grid second, so that the row colour
 * follows what was stored.
 */
#include "charging/windows/deferred_accounts_window.h"

#include "core/db/db.h"
#include "core/ui/bill_row_grid.h"
#include "core/ui/busy_work.h"
#include "core/ui/prompter.h"

#include <QLabel>
#include <QPushButton>

namespace ravik {

TForm15::TForm15(QWidget* parent)
    : RouteListWindow("TForm15", QStringLiteral("暂缓收费用户查询"), RouteList::Deferred,
                      {{"用户编号", "yhbh"}, {"线", "xlbh"},         {"水表编号", "sbbh"},    {"机号", "wjbh"},
                       {"用户名称", "yhmc"}, {"用户地址", "yhdz"},   {"用水性质", "ysxz"},    {"用户性质", "yhxz"},
                       {"收费方式", "skfs"}, {"开户全称", "khqc"},   {"开户银行", "khyh"},    {"用户账号", "yhzh"},
                       {"收费单价", "sfdj"}, {"附加费", "fjfl"},     {"污水处理费", "wsclfl"}, {"治安费", "aqfl"},
                       {"滞纳金", "znj"},    {"滞纳月数", "znyf"},   {"本月水费", "bysf"},    {"上月行度", "syxd"},
                       {"本月水度", "byxd"}, {"收费金额", "ssje"},   {"本月用水", "sssl"}},
                      parent)
{
    DBGrid1->model()->setRowColour(limeWhenMarked);
    connect(addButton(QStringLiteral("打印"), "BitBtn3"), &QPushButton::clicked, this, &TForm15::BitBtn3Click);
    connect(addButton(QStringLiteral("退出"), "BitBtn2"), &QPushButton::clicked, this, &QDialog::close);
    // A click and a double-click share one handler, which takes no arguments because it asks the
    // grid for its current row.
    connect(DBGrid1, &BillRowGrid::clicked, this, [this] { RxDBGrid1CellClick(); });
    connect(DBGrid1, &BillRowGrid::doubleClicked, this, [this] { RxDBGrid1CellClick(); });
    // Route 1 is listed last, once the colour rule and the signals are in place.
    listRoute(1);
}

// The row number is taken before the database call and reused after it. With no current row it is
// negative and nothing is written.
void TForm15::RxDBGrid1CellClick()
{
    const int row = DBGrid1->currentRow();
    if (row < 0)
        return;
    try {
        const WaitingWork waiting(this); // another station's month-end: painted, saying so
        // The toggle is evaluated before setValue, and its result is what the grid receives, so
        // the list needs no reload. If it throws, the cell keeps its old mark.
        DBGrid1->model()->setValue(row, QStringLiteral("sele"), ToggleSelectionMark(*db_, DBGrid1->currentRid()).toInt());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm15::BitBtn3Click()
{
    printList(QStringLiteral("暂缓收费明细报表"), count_->text());
}

} // namespace ravik
