#pragma once
// TForm33 "现金收费": the cash or cheque payment of the counter screen's current bill row.
#include "charging/cash_payment.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace ravik {

class TForm31;

class TForm33 : public QDialog {
    Q_OBJECT
public:
    // On the screen's current row as the list shows it, or on `bill` as just read.
    TForm33(TForm31* screen, QWidget* parent = nullptr);
    TForm33(TForm31* screen, const ChargeRow& bill, QWidget* parent = nullptr);
    ~TForm33() override;

    void computeChange();  // Enter in Edit1
    void confirm();        // TeThemeButton1 确认
    void savePrinters();   // BitBtn1
    void listPrinters();   // BitBtn2
    QString changeText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    CashPaymentInput input() const;
    void showBill(); // the display texts of bill_

    TForm31* screen_;
    ChargeRow bill_;
    struct Shown {
        QLabel* label;
        const char* column;
        bool money;
    };
    QList<Shown> shown_;
    QLineEdit* tendered_ = nullptr;
    QLabel* change_ = nullptr;
    QLineEdit* receipt_ = nullptr;
    QLineEdit* invoice_ = nullptr;
    QDateEdit* date_ = nullptr;
    QComboBox* kind_ = nullptr;
    QCheckBox* printInvoice_ = nullptr;
    QCheckBox* printReceipt_ = nullptr;
    QLineEdit* invoicePrinter_ = nullptr;
    QLineEdit* receiptPrinter_ = nullptr;
};

} // namespace ravik
