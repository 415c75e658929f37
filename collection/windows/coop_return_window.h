#pragma once
// TForm311201 "信社磁盘返回": reads the cooperative's return file into the work table and,
// on confirmation, enters the receipt of every collected document of the period.
#include "collection/bank_returns.h"
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;

namespace ravik {

class BillRowGrid;
class Db;

class TForm311201 : public QDialog {
    Q_OBJECT
public:
    TForm311201(const CollectionPeriod& period, QWidget* parent = nullptr);
    ~TForm311201() override;
    QLineEdit* pathBox() const { return edit1_; }
    BillRowGrid* grid() const { return grid_; }
    QString totalText(int label) const; // 7, 8, 9, 10
    void readAndPost(); // "确认"

private:
    void showWorkTable(const ReturnTotals& totals);

    CollectionPeriod period_;
    std::unique_ptr<Db> db_;
    QLineEdit* edit1_;
    BillRowGrid* grid_;
    QLabel* label7_;
    QLabel* label8_;
    QLabel* label9_;
    QLabel* label10_;
};

} // namespace ravik
