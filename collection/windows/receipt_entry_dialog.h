#pragma once
// What the two receipt dialogs share: the receipt date, the handling fee and the receiving
// bank with its name and account, and the two buttons.
#include "collection/collection_receipt.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace ravik {

class ReceiptEntryDialog : public QDialog {
    Q_OBJECT
public:
    ~ReceiptEntryDialog() override;

    QDateEdit* dateBox() const { return date_; }
    QLineEdit* feeBox() const { return fee_; } // "手续费：", a whole number
    QComboBox* bankBox() const { return bank_; }
    QString shownText(const QString& caption) const; // the value shown after a caption
    // The inputs; a fee that is not a whole number is refused (UserError) with the box keeping
    // what was typed and taking the focus.
    ReceiptInput input() const;

    virtual void confirmEntry() = 0; // "确认退出"
    virtual void cancelEntry() = 0;  // "取消退出"

protected:
    ReceiptEntryDialog(const CollectionPeriod& period, qint64 documentRid, QWidget* parent);
    // Adds a caption and its value above the inputs.
    void addShown(const QString& caption, const QString& value);
    void bankChanged();

    CollectionPeriod period_;
    qint64 documentRid_;
    std::unique_ptr<Db> db_;
    QVariantMap document_; // the current document's columns (upper-case names)

private:
    QGridLayout* shown_;
    QList<QPair<QString, QLabel*>> values_;
    QDateEdit* date_;
    QLineEdit* fee_;
    QComboBox* bank_;
    QLabel* bankName_;
    QLabel* bankAccount_;
};

} // namespace ravik
