/*
 * Opens on the unpaid cash accounts of route 1 and offers three prints for the current route. The
 * two overdue prints fetch a different list into the same grid and print it with a count of their
 * own. Since they replace the grid's rows, the plain print lists the route again before it prints.
 */
#include "charging/windows/unpaid_cash_window.h"

#include "core/ui/bill_row_grid.h"
#include "core/ui/prompter.h"

#include <QLabel>
#include <QPushButton>

namespace ravik {

TForm14::TForm14(QWidget* parent)
    : RouteListWindow("TForm14", QStringLiteral("未交现金用户查询"), RouteList::UnpaidCash,
                      {{"用户编号", "yhbh"}, {"水表编号", "sbbh"}, {"线", "xlbh"},        {"机号", "wjbh"},
                       {"用户名称", "yhmc"}, {"用户地址", "yhdz"}, {"水质", "yhxz"},      {"底数", "jbds"},
                       {"上月行度 ", "syxd"}, {"本月行度", "byxd"}, {"本月用水", "byys"}, {"滞纳金", "znj"},
                       {"滞纳月数", "znyf"}, {"附加费", "fjf"},    {"拆装费", "czf"},     {"排污费", "wsclf"},
                       {"安全费", "aqf"},    {"实收金额", "ssje"}, {"开户全称", "khqc"},  {"水表口径", "sbkj"},
                       {"开户银行", "khyh"}, {"实收水量", "sssl"}, {"立户日期", "lhrq"},  {"抄表日期", "cbrq"},
                       {"收费日期", "sfrq"}, {"银行账号", "yhzh"}},
                      parent)
{
    connect(addButton(QStringLiteral("未交现金明细打印"), "BitBtn1"), &QPushButton::clicked, this, &TForm14::BitBtn1Click);
    connect(addButton(QStringLiteral("现金欠费两个月打印"), "BitBtn3"), &QPushButton::clicked, this, &TForm14::BitBtn3Click);
    connect(addButton(QStringLiteral("划款欠费两个月打印"), "BitBtn4"), &QPushButton::clicked, this, &TForm14::BitBtn4Click);
    connect(addButton(QStringLiteral("退出"), "BitBtn2"), &QPushButton::clicked, this, &QDialog::close);
    // Possible here because the base constructor has already built the grid and the count label.
    listRoute(1);
}

void TForm14::BitBtn1Click()
{
    listRoute(route_);
    printList(QStringLiteral("未交现金明细报表"), count_->text());
}

// Only the argument selects the overdue rows. The window's own list_ stays UnpaidCash, so the next
// route chosen in the tree shows the unpaid cash accounts again.
void TForm14::printOverdue(RouteList list, const QString& title)
{
    // The grid shows the overdue rows from now on; "合计户数：" keeps the count of the route.
    QString count;
    try {
        count = QString::number(CountRouteList(*db_, list, route_));
        DBGrid1->setRows(RouteListRows(*db_, list, route_));
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Stops before printing, since the title would otherwise stand over rows of another list.
        return;
    }
    printList(title, count);
}

void TForm14::BitBtn3Click() { printOverdue(RouteList::CashTwoMonths, QStringLiteral("现金欠费超两月明细表")); }
void TForm14::BitBtn4Click() { printOverdue(RouteList::BankDebitTwoMonths, QStringLiteral("划款欠费超两月明细表")); }

} // namespace ravik
