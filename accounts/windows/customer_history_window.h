#pragma once
// TForm18 "历史资料查询": the archived months of one meter or bank account as a list, a bar and
// a pie chart with the total volume, a printed statement and a worksheet.
#include "core/ui/bill_row_grid.h"

#include <QDialog>
#include <memory>

class QBarSeries;
class QChartView;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPieSeries;
class QTabWidget;

namespace ravik {

class TForm18 : public QDialog {
    Q_OBJECT
public:
    explicit TForm18(QWidget* parent = nullptr);
    ~TForm18() override;

    void runQuery();     // Enter in the key box
    void search();       // "搜索": the query, then the charts and the total
    void printStatement(); // "打印"
    void showDetail();   // "明细"
    void exportSheet();  // "导出XLS"

    BillRowGrid* grid() const { return grid_; }
    QLineEdit* Edit1;    // 表号或账号
    QDateEdit* DateEdit1;
    QDateEdit* DateEdit2;
    QLabel* Label3;      // the total volume
    QBarSeries* barSeries() const { return bars_; }
    QPieSeries* pieSeries() const { return pie_; }
    QTabWidget* tabs() const { return tabs_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void rebuildCharts();
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QTabWidget* tabs_;
    QBarSeries* bars_;
    QPieSeries* pie_;
    QChartView* barView_;
};

} // namespace ravik
