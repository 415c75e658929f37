#pragma once
// TForm199 "托收增加": puts the picked bill rows of one payer account on a new collection
// document of the receipt screen's period.
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;

namespace ravik {

class BillRowGrid;
class Db;

class TForm199 : public QDialog {
    Q_OBJECT
public:
    TForm199(const CollectionPeriod& period, QWidget* parent = nullptr);
    ~TForm199() override;

    QLineEdit* searchBox() const { return search_; }
    BillRowGrid* grid() const { return grid_; }
    QString chosenAccount() const { return account_; }
    QString statusText(int panel) const; // 0..3

    void search();      // "搜索"
    void pickRow(int row); // a click on a row
    void add();         // "增加"
    void showHistory(); // "用户历史资料"

private:
    void showTotals();

    CollectionPeriod period_;
    std::unique_ptr<Db> db_;
    QLineEdit* search_;
    BillRowGrid* grid_;
    QLabel* panels_[4];
    QString account_;
};

} // namespace ravik
