#pragma once
// The button row of a dialog: buttons to the right, none of them pressed by Enter in a box.
#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ravik {

// A button of the row; it is not the dialog's default, so Enter in a box leaves it alone.
QPushButton* dialogButton(const QString& caption, const char* objectName, QWidget* parent);
// The buttons side by side at the right.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);

} // namespace ravik
