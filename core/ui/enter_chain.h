#pragma once
// Enter in an input box moves the focus to the next box of a fixed order, and from the last box
// to the confirm button, as clerks expect from every form of the system.
#include <QList>
#include <QWidget>
#include <functional>

namespace ravik {

// The one Enter rule of every window: Enter in an input of the chain gives the focus to the one
// after it (never the dialog's default button, an editable pick list included), and Enter on a
// button of the chain presses it. When onEnter is set for a widget, Enter runs it instead (for a
// box whose Enter adds or confirms).
void setEnterChain(const QList<QWidget*>& chain);
void setEnterAction(QWidget* widget, std::function<void()> onEnter);

} // namespace ravik
