#pragma once
// 按发票数量统计报表: bank-debit payments of the department and those carrying surcharges.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm43 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm43(QWidget* parent = nullptr);

private:
    bool count(const MonthRange& month);
    void computeClicked();
    void print();
};

} // namespace ravik
