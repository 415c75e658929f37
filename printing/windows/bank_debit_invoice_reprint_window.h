#pragma once
// TForm71 "划款发票重打": bank-debit invoices of TForm52's route printed again under new numbers.
#include "printing/windows/reprint_dialog.h"

#include <memory>

class QRadioButton;

namespace ravik {

class TForm52;

class TForm71 : public ReprintDialog {
    Q_OBJECT
public:
    TForm71(TForm52* window, QWidget* parent = nullptr);
    ~TForm71() override;

    void setStartPosition(); // pop-up 起始编号: the current row's position
    void setEndPosition();   // pop-up 结束编号
    void pickRange();        // pop-up 全部选定
    void listBy(bool invoiceNumber); // RadioGroup1 查询顺序

protected:
    bool printRow(const ChargeRow& row) override;
    QList<ChargeRow> pickedRows() const override;
    void unpickAll() override;

private:
    int currentPosition() const;

    TForm52* window_;
    QString dept_;
    int start_ = 0, end_ = 0;
};

} // namespace ravik
