#pragma once
// TForm75 "委邮发票重打": prints (or previews) again the vouchers of the documents the clerk marks.
#include "collection/collection_store.h"

#include <QDialog>
#include <QSet>
#include <memory>

class QCheckBox;

namespace ravik {

class BillRowGrid;
class Db;

class TForm75 : public QDialog {
    Q_OBJECT
public:
    // `listMonth`: the month table of the voucher window that opens the dialog.
    explicit TForm75(const CollectionPeriod& listMonth, QWidget* parent = nullptr);
    ~TForm75() override;
    BillRowGrid* grid() const { return grid_; }
    QCheckBox* coopBox() const { return coop_; }
    QCheckBox* previewBox() const { return preview_; }
    void toggleRow(int row);
    void unpickAll();  // 不选
    void printMarked(); // 打印
    void reload();

private:
    CollectionPeriod month_;
    QDate created_;
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
    QCheckBox* coop_;
    QCheckBox* preview_;
    QSet<qint64> shownUnprinted_; // documents listed as not yet printed when last listed
};

} // namespace ravik
