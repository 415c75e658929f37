#pragma once
// TForm14 "未交现金用户查询": unpaid cash accounts of a route, with printed lists of all of them
// and of the cash and bank-debit accounts two or more months overdue.
#include "charging/windows/route_list_window.h"

namespace ravik {

class TForm14 : public RouteListWindow {
    Q_OBJECT
public:
    explicit TForm14(QWidget* parent = nullptr);

    void BitBtn1Click(); // 未交现金明细打印
    void BitBtn3Click(); // 现金欠费两个月打印
    void BitBtn4Click(); // 划款欠费两个月打印

private:
    void printOverdue(RouteList list, const QString& title);
};

} // namespace ravik
