#pragma once
// TForm333 "多户现金收费": one payment for every account in the counter station's basket.
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace ravik {

class TForm31;

class TForm333 : public QDialog {
    Q_OBJECT
public:
    TForm333(TForm31* screen, QWidget* parent = nullptr);
    ~TForm333() override;
    void computeChange(); // Enter in Edit1
    void confirm();       // BitBtn1 确认
    QString changeText() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TForm31* screen_;
    QString total_;
    int invoicePrinter_ = 0, receiptPrinter_ = 0;
    QComboBox* kind_ = nullptr;
    QLineEdit* receipt_ = nullptr;
    QLineEdit* invoice_ = nullptr;
    QDateEdit* date_ = nullptr;
    QLineEdit* tendered_ = nullptr;
    QLabel* change_ = nullptr;
};

} // namespace ravik
