#pragma once
// TForm123 "修改邮委发票": one collection item, repriced from its water-use type and recomputed.
#include "collection/collection_editing.h"

#include <QDialog>
#include <QMap>
#include <memory>

class QComboBox;
class QLineEdit;

namespace ravik {

class Db;

class TForm123 : public QDialog {
    Q_OBJECT
public:
    TForm123(const CollectionPeriod& period, qint64 itemRid, QWidget* parent = nullptr);
    ~TForm123() override;
    QLineEdit* box(const QString& column) const { return boxes_.value(column.toUpper()); }
    QComboBox* typeBox() const { return type_; }
    void recalc(); // RecalcInvoiceLine
    void save();   // "保存"

private:
    ItemBoxes values() const;
    void showValues(const ItemBoxes& b);

    CollectionPeriod period_;
    qint64 rid_;
    std::unique_ptr<Db> db_;
    QMap<QString, QLineEdit*> boxes_;
    QComboBox* type_;
    QVariantMap loadedRow_; // the item as it stood when the editor opened
    ItemBoxes loaded_;      // the boxes as they were filled from it
};

} // namespace ravik
