#pragma once
// TKHYHForm "更改转入行": writes a bank code into the receipt screen's current item, as its
// receiving bank (mode 1) or its payer's bank (mode 2).
#include "collection/collection_store.h"

#include <QDialog>
#include <memory>

namespace ravik {

class BillRowGrid;

class TKHYHForm : public QDialog {
    Q_OBJECT
public:
    TKHYHForm(const CollectionPeriod& period, qint64 itemRid, int bankFieldMode, QWidget* parent = nullptr);
    ~TKHYHForm() override;
    BillRowGrid* grid() const { return grid_; }
    void confirmChange(); // "确认"

private:
    CollectionPeriod period_;
    qint64 itemRid_;
    int mode_;
    std::unique_ptr<Db> db_;
    BillRowGrid* grid_;
};

// Writes the bank code into the item's ZRYH (mode 1) or KHYH (mode 2); nothing else changes.
void setItemBank(Db& db, const CollectionPeriod& period, qint64 itemRid, int bankFieldMode, const QString& code);

} // namespace ravik
