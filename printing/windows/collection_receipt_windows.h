/*
 * Declares windows that hold one month's charge rows and serve as the receipt host for the row
 * being printed. The host getters answer from the window's own fields, so what a receipt sees
 * follows current_ as the batch moves on. The two forms add just a constructor, and the reprint
 * dialog is built on a window of the same family and keeps a pointer to it.
 */
#pragma once
// The collection-receipt batch windows of the month's items and their reprint dialogs:
// TForm114 "托收代收票打印" / TForm115 "托收代收票重打" for collection customers, TForm26
// "增值代收发票打印" / TForm86 "代收票重打" for VAT customers.
#include "core/db/db.h"
#include "printing/windows/batch_print_window.h"
#include "printing/collection_receipts.h"
#include "printing/windows/reprint_dialog.h"

#include <array>
#include <memory>

class QLabel;

namespace ravik {

class CollectionReceiptWindow : public BatchPrintWindow, public ReceiptHost {
    Q_OBJECT
public:
    ~CollectionReceiptWindow() override;
    collection_receipts::Kind kind() const { return kind_; }
    const DocumentMonth& month() const { return month_; }
    // k runs from 1 to 3: phone(1) reads phones_[0] and phone(3) reads phones_[2]. The index is
    // not checked.
    QString phone(int k) const { return phones_[size_t(k - 1)]; }
    QDate printDate() const { return date_; }

    QDate receiptDate() const override { return date_; }
    // QList::value() yields a default ChargeRow when current_ lies outside rows_, as with an empty
    // list.
    ChargeRow receiptRow() const override { return rows_.value(current_); }
    QString receiptPhone(int k) const override { return phone(k); }
    QString receiptOperatorCode() const override;
    bool receiptForCollectionItem() const override { return true; }

protected:
    CollectionReceiptWindow(collection_receipts::Kind kind, const BatchPrintConfig& config, const QString& unprintedCaption,
                            const QString& totalCaption, const QString& printingCaption, QWidget* parent);
    bool atEnd() const override;
    void printCurrent() override;
    void rereadCounts() override;
    void openReprint() override;

private:
    collection_receipts::Kind kind_;
    std::unique_ptr<Db> db_;
    QString dept_;
    QDate date_;
    DocumentMonth month_;
    std::array<QString, 3> phones_;
    QList<ChargeRow> rows_;
    QSet<qint64> stamped_;
    int current_ = 0;
    QLabel* unprinted_ = nullptr;
    QLabel* printing_ = nullptr;
    QLabel* total_ = nullptr;
};

class TForm114 : public CollectionReceiptWindow {
    Q_OBJECT
public:
    explicit TForm114(QWidget* parent = nullptr);
};

class TForm26 : public CollectionReceiptWindow {
    Q_OBJECT
public:
    explicit TForm26(QWidget* parent = nullptr);
};

// TForm115 and TForm86.
class CollectionReceiptReprint : public ReprintDialog {
    Q_OBJECT
public:
    CollectionReceiptReprint(CollectionReceiptWindow* window, QWidget* parent = nullptr);

protected:
    bool printRow(const ChargeRow& row) override;
    QList<ChargeRow> pickedRows() const override;
    void unpickAll() override;

private:
    void listMonth();
    // Not owned and not reset when the window is destroyed, so the window must outlive the
    // dialog's use of it.
    CollectionReceiptWindow* window_;
    QString dept_;
};

} // namespace ravik
