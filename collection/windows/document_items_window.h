#pragma once
// TForm1266 "委邮发票": the items of the query screen's current document, with marks and totals.
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QLabel;

namespace ravik {

class BillRowGrid;
class Db;

class TForm1266 : public QDialog {
    Q_OBJECT
public:
    TForm1266(const CollectionPeriod& period, qint64 documentRid, QWidget* parent = nullptr);
    ~TForm1266() override;
    BillRowGrid* grid() const { return grid_; }
    QString statusText(int panel) const; // 0..7
    void toggleRow(int row);

private:
    void showTotals(bool markedOnly);

    CollectionPeriod period_;
    QString document_;
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QList<QLabel*> panels_;
};

} // namespace ravik
