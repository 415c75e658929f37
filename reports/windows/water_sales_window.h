#pragma once
// 水量销售及回收报表: water sold and collected per type and surcharge, with arrears by age.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm4101 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm4101(QWidget* parent = nullptr);

private:
    void compute();
    void showResult();
    void print();
    void exportSheet();
};

} // namespace ravik
