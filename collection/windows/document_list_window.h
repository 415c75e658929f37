#pragma once
// TForm97 "委邮发票清单": the month's collection documents for all payer banks or one, with
// their count and total, and the document list printed per bank.
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;

namespace ravik {

class BillRowGrid;
class Db;

class TForm97 : public QDialog {
    Q_OBJECT
public:
    explicit TForm97(QWidget* parent = nullptr);
    ~TForm97() override;
    QComboBox* bankBox() const { return bank_; }
    BillRowGrid* grid() const { return grid_; }
    QString countText() const;  // Label2
    QString amountText() const; // Label4
    void bankChosen();
    void printLists(); // 打印

private:
    std::unique_ptr<Db> db_;
    CollectionPeriod month_;
    QComboBox* bank_;
    QLabel* label2_;
    QLabel* label4_;
    BillRowGrid* grid_;
    std::optional<QString> chosenCode_; // nullopt: 全部
    bool known_ = true;
};

} // namespace ravik
