#include "core/ui/enter_chain.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ravik {

namespace {

class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        action_();
        return true;
    }

private:
    std::function<void()> action_;
};

void install(QWidget* w, std::function<void()> action)
{
    // An editable combo box receives keys in its line edit.
    QWidget* target = w;
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        target = combo->lineEdit();
    for (QObject* old : target->children())
        if (auto* f = dynamic_cast<EnterFilter*>(old)) {
            target->removeEventFilter(f);
            delete f;
        }
    target->installEventFilter(new EnterFilter(target, std::move(action)));
}

} // namespace

void setEnterChain(const QList<QWidget*>& chain)
{
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget* next = chain[i + 1];
        install(chain[i], [next] { next->setFocus(Qt::TabFocusReason); });
    }
}

void setEnterAction(QWidget* widget, std::function<void()> onEnter) { install(widget, std::move(onEnter)); }

} // namespace ravik
