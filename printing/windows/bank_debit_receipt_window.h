/*
 * Joins the timer-driven print window to the ReceiptHost interface, so the printing code asks the
 * window itself for the date, row, phones and operator of the receipt in hand.
 */
#pragma once
// TForm53 "划款代收票打印": collection receipts of bank-debit rows of one route, one per tick.
#include "core/db/db.h"
#include "printing/windows/batch_print_window.h"
#include "printing/charge_row.h"
#include "printing/receipts.h"

#include <array>
#include <memory>

class QLabel;

namespace ravik {

class TForm53 : public BatchPrintWindow, public ReceiptHost {
    Q_OBJECT
public:
    explicit TForm53(QWidget* parent = nullptr);
    ~TForm53() override;

    int route() const;
    void setRoute(int route); // SpinEdit3
    // date_ is set once, in the constructor, so a window left open past midnight keeps the day it
    // was opened.
    QDate printDate() const { return date_; }
    // k counts from 1: phone(1) reads phones_[0], and callers must stay within 1 to 3.
    QString phone(int k) const { return phones_[size_t(k - 1)]; }

    // ReceiptHost
    QDate receiptDate() const override { return date_; }
    // value() gives a default ChargeRow when current_ is past the end, where operator[] would be
    // out of range.
    ChargeRow receiptRow() const override { return rows_.value(current_); }
    QString receiptPhone(int k) const override { return phone(k); }
    QString receiptOperatorCode() const override;
    bool receiptForCollectionItem() const override { return false; }

protected:
    bool atEnd() const override;
    void printCurrent() override;
    void rereadCounts() override;
    bool extraGate() override;
    void openReprint() override;

private:
    std::unique_ptr<Db> db_;
    QString dept_;
    QDate date_;
    std::array<QString, 3> phones_;
    QList<ChargeRow> rows_;
    int current_ = 0;
    NumberBox* route_ = nullptr;
    QLabel* unprinted_ = nullptr;
    QLabel* total_ = nullptr;
};

} // namespace ravik
