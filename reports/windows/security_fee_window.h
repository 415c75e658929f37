#pragma once
// 治安费统计报表: security fee of one office and month.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm399 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm399(QWidget* parent = nullptr);

private:
    void compute(const MonthRange& month, bool computeButton);
    void print();

    int versionFlag_ = 0;
};

} // namespace ravik
