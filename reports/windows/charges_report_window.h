#pragma once
// 收费统计报表: what every office took in by cash, collection documents and bank debit.
#include "reports/windows/report_window.h"

namespace ravik {

class TForm41 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm41(QWidget* parent = nullptr);

private:
    void compute();
    void showResult();
    void print();
    QString rowsSql() const;
};

} // namespace ravik
