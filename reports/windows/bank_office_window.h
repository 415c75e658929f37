#pragma once
// 收款方式按银行统计报表: each office's collection by method and receiving bank.
#include "reports/windows/report_window.h"

class QTabWidget;

namespace ravik {

class TForm44 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm44(QWidget* parent = nullptr);
    QTabWidget* tabs() const { return tabs_; }

private:
    void compute();
    void showResult();
    void print(int method);

    QTabWidget* tabs_ = nullptr;
    QList<QTableWidget*> grids_;
};

} // namespace ravik
