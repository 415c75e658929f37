#pragma once
// TForm83 "托收回单输入": the working screen of unit and postal collection. It lists the
// documents still out at the bank for the chosen period, shows a document's items, keeps the
// marks and totals, and opens every dialog that works on documents and items.
#include "collection/collection_lists.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QTableWidget;
class QToolButton;

namespace ravik {

class BillRowGrid;
class Db;

class TForm83 : public QWidget {
    Q_OBJECT
public:
    explicit TForm83(QWidget* parent = nullptr);
    ~TForm83() override;

    // What the dialogs take from the screen.
    const CollectionPeriod& period() const { return period_; }
    QString periodText() const;
    qint64 currentDocument() const; // rid in wyda<m>; 0 when none
    qint64 currentItem() const;     // rid in tsda<m>; 0 when none
    int bankFieldMode() const { return bankFieldMode_; }

    QComboBox* periodBox() const { return periodBox_; }
    BillRowGrid* documentGrid() const { return documents_; }
    BillRowGrid* itemGrid() const { return items_; }
    QTableWidget* documentFooter() const;
    QString statusText(int panel) const;
    bool itemPanelShown() const;
    void setItemPanelShown(bool shown);

    // The speed bar.
    void receiveCurrent();   // 回单
    void receiveMarked();    // 选回
    void splitCurrent();     // 拆单
    void deleteCurrent();    // 删除
    void editCurrent();      // 修改
    void addCollection();    // 增加
    void checkDocuments();   // 过滤
    void filterByAmount();   // 筛选
    void searchDocuments();  // 查找
    void sendCoopFile();     // 制盘
    void postCoopReturn();   // 返回
    void exportItems();      // 导出EX
    void changeItemBank(int mode); // 更改转入行 (1) / 更改开户行 (2)

    void documentClicked(int row);
    void documentDoubleClicked(int row);
    // Reopens the document list with the query in force.
    void reloadDocuments();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void periodChanged();
    void setList(PagedListQuery q);
    void readList();
    void showRow(int row);
    void showMarkedTotals(bool reset);

    std::unique_ptr<Db> db_;
    CollectionPeriod period_;
    PagedListQuery list_;
    int bankFieldMode_ = 1;
    QComboBox* periodBox_;
    BillRowGrid* documents_;
    BillRowGrid* items_;
    QWidget* documentPanel_;
    QWidget* itemPanel_;
    QToolButton* strip_;
    QList<QLabel*> panels_;
};

} // namespace ravik
