#pragma once
// 按价格统计报表: volume and money collected per water-use type and price.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm40 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm40(QWidget* parent = nullptr);

private:
    void compute(const QString& office);
    void print();
};

} // namespace ravik
