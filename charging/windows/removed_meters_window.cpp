/*
 * Fits the shared route list with the columns for removed meters, a print button and a context
 * menu that opens the history of the current row's meter. Choosing a route in the tree fills the
 * grid through the base class. Printing and the history command then take their data from the grid
 * and the count label and run no list query of their own.
 */
#include "charging/windows/removed_meters_window.h"

#include "core/ui/bill_row_grid.h"
#include "core/app_context.h"
#include "core/ui/window_registry.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace ravik {

TForm17::TForm17(QWidget* parent)
    : RouteListWindow("TForm17", QStringLiteral("已拆表用户查询"), RouteList::RemovedMeter,
                      {{"用户编号", "yhbh"}, {"水表编号", "sbbh"}, {"线", "xlbh"},         {"机号", "wjbh"},
                       {"用户名称", "yhmc"}, {"用户地址", "yhdz"}, {"水质", "yhxz"},       {"上月行度 ", "syxd"},
                       {"本月行度", "byxd"}, {"本月用水", "byys"}, {"滞纳金", "znj"},      {"滞纳月数", "znyf"},
                       {"拆装费", "czf"},    {"污水处理费", "wsclf"}, {"治安费", "aqf"},   {"实收金额", "ssje"},
                       {"开户全称", "khqc"}, {"水表口径", "sbkj"}, {"实收水量", "sssl"},   {"银行账号", "yhzh"}},
                      parent)
{
    connect(addButton(QStringLiteral("打印"), "BitBtn1"), &QPushButton::clicked, this, &TForm17::BitBtn1Click);
    connect(addButton(QStringLiteral("退出"), "BitBtn2"), &QPushButton::clicked, this, &QDialog::close);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addSeparator();
    QAction* history = menu->addAction(QStringLiteral("用户历史资料"));
    history->setObjectName(QStringLiteral("N6"));
    menu->addSeparator();
    connect(history, &QAction::triggered, this, &TForm17::N6Click);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal carries a position in widget coordinates while popup() needs a screen position,
    // hence the mapping. popup() returns at once, and the choice arrives later in N6Click().
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(DBGrid1->mapToGlobal(at)); });
    // Opens on the tree alone: no route is listed until one is chosen.
}

void TForm17::BitBtn1Click()
{
    // Before a route is listed the list is empty, and so is the printed list.
    printList(QStringLiteral("已拆表明细报表"), count_->text());
}

void TForm17::N6Click()
{
    // The menu can also be opened over an empty list. Without a current row there is no meter
    // number to look up, so the command does nothing.
    if (DBGrid1->currentRow() >= 0)
        openMeterHistory(DBGrid1->currentValues().value(QStringLiteral("sbbh")).toString(), this);
}

} // namespace ravik
