#pragma once
// 按性质统计报表 (customer query by type): the department's bill rows of chosen types.
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QStatusBar;
class QLabel;

namespace ravik {

class BillRowGrid;
class Db;

class TForm96 : public QDialog {
    Q_OBJECT
public:
    explicit TForm96(QWidget* parent = nullptr);
    ~TForm96() override;
    // The three figures of the status bar: count, volume, amount.
    QStringList figures() const;

private:
    void search();
    void print();

    std::unique_ptr<Db> db_;
    QComboBox* type_ = nullptr;
    QComboBox* customerType_ = nullptr;
    QComboBox* size_ = nullptr;
    QCheckBox* unpaid_ = nullptr;
    BillRowGrid* grid_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* volume_ = nullptr;
    QLabel* amount_ = nullptr;
};

} // namespace ravik
