#pragma once
// TForm126 "委邮拆单": moves picked items of the receipt screen's current document to a new
// document of their own.
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

class QLabel;

namespace ravik {

class BillRowGrid;
class Db;

class TForm126 : public QDialog {
    Q_OBJECT
public:
    // documentRid: the current row of the screen's document list in the period's wyda<m>.
    TForm126(const CollectionPeriod& period, qint64 documentRid, QWidget* parent = nullptr);
    ~TForm126() override;

    BillRowGrid* grid() const { return grid_; }
    QString statusText(int panel) const; // 0..5
    void pickRow(int row);
    void confirmSplit(); // "确认"

private:
    void reload();

    CollectionPeriod period_;
    qint64 documentRid_;
    QString document_;
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QLabel* panels_[6];
};

} // namespace ravik
