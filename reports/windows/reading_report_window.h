#pragma once
// 按抄表统计报表: reading progress per route and reader, and volume per water-use type.
#include "reports/windows/report_window.h"

class QTabWidget;

namespace ravik {

class TForm45 : public ReportWindow {
    Q_OBJECT
public:
    explicit TForm45(QWidget* parent = nullptr);

private:
    void computeRoutes(const QString& office, const QString& period);
    void computeTypes();
    void syncOffice(QComboBox* from, QComboBox* to);
    void print();

    QTabWidget* tabs_ = nullptr;
    QTableWidget* grid2_ = nullptr;
    QComboBox* periodBox2_ = nullptr;
    QComboBox* officeBox2_ = nullptr;
};

} // namespace ravik
