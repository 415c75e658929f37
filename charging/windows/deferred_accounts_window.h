#pragma once
// TForm15 "暂缓收费用户查询": deferred accounts of a route, with the selection mark a click
// toggles (marked rows in lime).
#include "charging/windows/route_list_window.h"

namespace ravik {

class TForm15 : public RouteListWindow {
    Q_OBJECT
public:
    explicit TForm15(QWidget* parent = nullptr);

    void RxDBGrid1CellClick(); // also the double-click: toggles the current row's mark
    void BitBtn3Click();       // 打印
};

} // namespace ravik
