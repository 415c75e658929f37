#pragma once
// TForm17 "已拆表用户查询": accounts of a route whose meter was removed for arrears, with the
// customer history of the selected meter.
#include "charging/windows/route_list_window.h"

namespace ravik {

class TForm17 : public RouteListWindow {
    Q_OBJECT
public:
    explicit TForm17(QWidget* parent = nullptr);

    void BitBtn1Click(); // 打印
    void N6Click();      // 用户历史资料
};

} // namespace ravik
