#pragma once
// TForm234 "委邮单修改": the header and amounts of the receipt screen's current document.
#include "collection/collection_editing.h"

#include <QDialog>
#include <QMap>
#include <memory>

class QComboBox;
class QLineEdit;

namespace ravik {

class Db;

class TForm234 : public QDialog {
    Q_OBJECT
public:
    TForm234(const CollectionPeriod& period, qint64 documentRid, QWidget* parent = nullptr);
    ~TForm234() override;
    QLineEdit* box(const QString& column) const { return boxes_.value(column.toUpper()); }
    QComboBox* payerBankBox() const { return payerBank_; }
    QComboBox* receivingBankBox() const { return receivingBank_; }
    void recalc();   // RecalcDocumentAmount
    void save();     // "确认修改"
    void editItems(); // "修改发票"
    void spin(int by); // the spin buttons of "附寄单数:"

private:
    DocumentEdit edits() const;

    CollectionPeriod period_;
    qint64 rid_;
    QString number_;
    std::unique_ptr<Db> db_;
    QMap<QString, QLineEdit*> boxes_;
    QComboBox* payerBank_;
    QComboBox* receivingBank_;
    QVariantMap loadedRow_; // the document as it stood when the editor opened
    DocumentEdit loaded_;   // the boxes as they were filled from it
};

} // namespace ravik
