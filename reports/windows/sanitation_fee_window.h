#pragma once
// 卫生费统计报表: sanitation fee of one office and month by customer class.
#include "reports/windows/report_window.h"
#include "reports/surcharge_reports.h"

class QRadioButton;

namespace ravik {

class TForm39 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm39(QWidget* parent = nullptr);

private:
    void compute(MeterRange range);
    void print();
    void showResult();

    QRadioButton* town1_ = nullptr; // 晴川
    QRadioButton* town2_ = nullptr; // 芦湾
    int versionFlag_ = 0;
};

// The grid and print of the three surcharge reports read wspb in the order written.
extern const char* const kWspbRows;

} // namespace ravik
