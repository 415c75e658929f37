#pragma once
// 按银行统计报表: money collected per receiving bank, by fee and by collection method.
#include "reports/windows/report_window.h"

class QTabWidget;

namespace ravik {

class TForm42 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm42(QWidget* parent = nullptr);

private:
    void compute(const QString& office);
    void showResult();
    QString title(const QString& name) const;
    void printFees();
    void printMethods();

    QTabWidget* tabs_ = nullptr;
    QTableWidget* grid2_ = nullptr;
};

} // namespace ravik
