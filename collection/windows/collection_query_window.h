#pragma once
// TForm84 "托收查询": the collection documents of a period, returned or not, with sorting,
// search, the amount filter, a document's items and the undo of a receipt.
#include "collection/collection_lists.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLineEdit;

namespace ravik {

class BillRowGrid;
class Db;

class TForm84 : public QWidget {
    Q_OBJECT
public:
    explicit TForm84(QWidget* parent = nullptr);
    ~TForm84() override;

    const CollectionPeriod& period() const { return period_; }
    qint64 currentDocument() const;
    QComboBox* periodBox() const { return periodBox_; }
    QLineEdit* searchBox() const { return search_; }
    BillRowGrid* documentGrid() const { return documents_; }

    void undoReceipt();      // 撤销
    void showItems();        // 发票
    void sortByNumber();     // 单号排序
    void sortByDate();       // 日期排序
    void filterByAmount();   // 金额过滤
    void search();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setList(PagedListQuery q);
    void periodChanged();

    std::unique_ptr<Db> db_;
    CollectionPeriod period_;
    QComboBox* periodBox_;
    QLineEdit* search_;
    BillRowGrid* documents_;
};

} // namespace ravik
