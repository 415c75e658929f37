#pragma once
// The amount filter of the collection screens ("托收筛选"): an amount range "from 至 to".
#include "core/text/money.h"

#include <QDialog>

class QLineEdit;

namespace ravik {

class AmountFilterDialog : public QDialog {
    Q_OBJECT
public:
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    Money from() const { return fromAmount_; }
    Money to() const { return toAmount_; }
    void find(); // "查找": both amounts must be numbers; then the dialog closes

protected:
    explicit AmountFilterDialog(QWidget* parent);
    void showEvent(QShowEvent* e) override;

private:
    QLineEdit* from_;
    QLineEdit* to_;
    Money fromAmount_, toAmount_;
};

// TForm129: the receipt screen's filter (unreturned documents of the current month).
class TForm129 : public AmountFilterDialog {
    Q_OBJECT
public:
    explicit TForm129(QWidget* parent = nullptr);
};

// TForm1299: the query screen's filter (returned documents of the period).
class TForm1299 : public AmountFilterDialog {
    Q_OBJECT
public:
    explicit TForm1299(QWidget* parent = nullptr);
};

} // namespace ravik
