#pragma once
// A document-number box with its spin button, as the cash payment windows show it.
class QLineEdit;
class QWidget;

namespace ravik {

// The box and a ▲/▼ pair (▲ named spinName): ▲ adds 1 to a number in the box, ▼ takes 1 away.
QWidget* numberWithSpin(QLineEdit* edit, const char* spinName, QWidget* parent);

} // namespace ravik
