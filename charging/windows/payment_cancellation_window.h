#pragma once
// TForm85 "注销收费单": cancels the counter payments of a meter on one day.
#include "charging/payment_cancellation.h"
#include "core/db/db.h"
#include "core/filter/filter_queries.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QTableView;

namespace ravik {

class BillRowModel;
class TForm31;

class TForm85 : public QDialog {
    Q_OBJECT
public:
    TForm85(TForm31* screen, QWidget* parent = nullptr);
    ~TForm85() override;
    void reload();       // DateEdit1 change
    void search();       // BitBtn3 搜索
    void cancelCurrent(); // BitBtn1 注销
    QTableView* grid() const { return grid_; }

private:
    TForm31* screen_;
    std::unique_ptr<Db> db_;
    QString dept_;
    ListQuery candidates_; // the meters a cancellation can find
    QDateEdit* date_ = nullptr;
    QComboBox* search_ = nullptr;
    QTableView* grid_ = nullptr;
    BillRowModel* model_ = nullptr; // the day's payments, read a page at a time
};

} // namespace ravik
