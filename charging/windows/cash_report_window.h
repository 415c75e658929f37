#pragma once
// TForm101 "营业报表": the counter cash report of a period.
#include "charging/cash_report.h"

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableView;

namespace ravik {

class BillRowGrid;

class TForm101 : public QDialog {
    Q_OBJECT
public:
    explicit TForm101(QWidget* parent = nullptr);
    ~TForm101() override;

    CashPeriod period() const;
    const CashStatus& status() const { return status_; }
    void refreshCashSummary();   // dates, station, payment kind
    void operatorChanged();      // ComboBox2
    void summaryByType();        // TeThemeButton1 汇总
    void printDetail();          // TeThemeButton3 打印
    void exportSheet();          // TeThemeButton6 导出EXCL
    void searchRecords(const QString& text); // TForm54
    void deleteCancelled();      // N2 注销删除
    QTableView* grid() const;
    BillRowGrid* list() const { return list_; }
    // Writes a typed invoice or receipt number of a listed row; false (with the reason shown) when refused.
    bool saveNumber(int row, const QString& column, const QString& text);

private:
    // Previews a cash report of the period: its template, then its rows as one dataset.
    void previewReport(const QString& templateName, const QString& dataset, const QString& title,
                       const std::function<ListQuery()>& rows);
    void showStatus();
    void runList(const ListQuery& q);
    void fillOperators();

    std::unique_ptr<Db> db_;
    CashStatus status_;
    QDateEdit* start_ = nullptr;
    QDateEdit* end_ = nullptr;
    QButtonGroup* kind_ = nullptr;
    QComboBox* station_ = nullptr;
    QComboBox* operators_ = nullptr;
    BillRowGrid* list_ = nullptr;
    QString listJournal_; // the month table the listed rows came from
    QList<QLabel*> values_;
};

} // namespace ravik
