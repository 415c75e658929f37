#include "core/ui/enter_chain.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace ravik {

namespace {

void install(QWidget* w, std::function<void()> action);

class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action))
    {
        // The application's own rule for Enter on a button (core/ui/clerk_style) gives way to a chain's.
        setObjectName(QStringLiteral("ravikEnterChain"));
    }
    const std::function<void()>& action() const { return action_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A pick list made editable after the chain was set gets its line edit then: Enter there
        // must follow the same rule, not press the dialog's default button.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            auto* combo = qobject_cast<QComboBox*>(watched);
            auto* edit = qobject_cast<QLineEdit*>(static_cast<QChildEvent*>(event)->child());
            if (combo && edit)
                installOn(edit);
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // Enter is ours, not a shortcut's
            return false;
        }
        action_();
        return true;
    }

private:
    void installOn(QWidget* w)
    {
        for (QObject* old : w->children())
            if (dynamic_cast<EnterFilter*>(old))
                return;
        w->installEventFilter(new EnterFilter(w, action_));
    }

    std::function<void()> action_;
};

void replaceFilter(QWidget* target, const std::function<void()>& action)
{
    for (QObject* old : target->children())
        if (auto* f = dynamic_cast<EnterFilter*>(old)) {
            target->removeEventFilter(f);
            delete f;
        }
    target->installEventFilter(new EnterFilter(target, action));
}

void install(QWidget* w, std::function<void()> action)
{
    replaceFilter(w, action);
    // An editable pick list receives keys in its line edit.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        replaceFilter(combo->lineEdit(), action);
}

} // namespace

void setEnterChain(const QList<QWidget*>& chain)
{
    for (int i = 0; i < chain.size(); ++i) {
        QWidget* w = chain[i];
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Enter on a button presses it, wherever it stands in the chain.
            QPointer<QAbstractButton> b(button);
            install(button, [b] {
                if (b && b->isEnabled())
                    b->click();
            });
        } else if (i + 1 < chain.size()) {
            QPointer<QWidget> next(chain[i + 1]);
            install(w, [next] {
                if (next)
                    next->setFocus(Qt::TabFocusReason);
            });
        }
    }
}

void setEnterAction(QWidget* widget, std::function<void()> onEnter) { install(widget, std::move(onEnter)); }

} // namespace ravik
