#pragma once
// TForm1261 "发票修改": the items of the document being edited, with marks, totals, deletion
// and the item editor.
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QLabel;

namespace ravik {

class BillRowGrid;
class Db;

class TForm1261 : public QDialog {
    Q_OBJECT
public:
    TForm1261(const CollectionPeriod& period, const QString& document, QWidget* parent = nullptr);
    ~TForm1261() override;
    BillRowGrid* grid() const { return grid_; }
    QString statusText(int panel) const; // 0..14
    void toggleRow(int row);
    void deleteCurrent(); // 删除
    void editCurrent();   // 修改
    void reload();

private:
    void showTotals(bool markedOnly);

    CollectionPeriod period_;
    QString document_;
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QList<QLabel*> panels_;
};

} // namespace ravik
