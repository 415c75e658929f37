/*
 * Declares a dialog that borrows TForm53 for its route, date and phones, and fills in the picking
 * and printing steps ReprintDialog leaves to it.
 */
#pragma once
// TForm72 "代收票重打": bank-debit collection receipts of TForm53's route printed again.
#include "printing/receipts.h"
#include "printing/windows/reprint_dialog.h"

namespace ravik {

class TForm53;

class TForm72 : public ReprintDialog {
    Q_OBJECT
public:
    TForm72(TForm53* window, QWidget* parent = nullptr);
    ~TForm72() override;
    void listBy(bool receiptNumber);
    void setStartPosition();
    void setEndPosition();
    void pickRange();

protected:
    bool printRow(const ChargeRow& row) override;
    QList<ChargeRow> pickedRows() const override;
    void unpickAll() override;

private:
    int currentPosition() const;
    TForm53* window_;
    QString dept_;
    // Bounds for pickRange, as wjbh values and not grid row numbers.
    int start_ = 0, end_ = 0;
};

} // namespace ravik
