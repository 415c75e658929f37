#pragma once
// 污水处理费统计报表: sewage-treatment fee of one office and month by route.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm539 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm539(QWidget* parent = nullptr);

private:
    void compute();
    void print();
};

} // namespace ravik
