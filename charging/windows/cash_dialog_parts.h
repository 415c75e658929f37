#pragma once
// The boxes and the refusal the two cash payment dialogs (one bill row, the station's basket)
// share.
#include "core/text/money.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QWidget;

namespace ravik {

// 汇总月份 "DateEdit1": the business date (today while none is set); a date chosen in it
// becomes the business date.
QDateEdit* businessDateEdit(QWidget* parent);
// 收费方式 "ComboBox1": cash or cheque, editable.
QComboBox* paymentKindBox(QWidget* parent);
// The tendered amount was refused against `due`: says why and puts the box back in focus,
// cleared when the amount is short, selected to be put right otherwise.
void refuseTendered(Money due, QLineEdit* tendered, QWidget* dialog);

} // namespace ravik
