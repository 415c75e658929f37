#include "core/ui/clerk_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace ravik {

namespace {

class ClerkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if ((control == CC_ComboBox || control == CC_ToolButton) && (option->state & State_HasFocus)
            && (option->state & State_Enabled))
            drawFocusFrame(option, painter);
    }

    // A clear frame in the highlight colour: some styles mark the focus on a button by a dotted
    // line or a tint a clerk does not see.
    static void drawFocusFrame(const QStyleOption* option, QPainter* painter)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_Enabled))
            drawFocusFrame(option, painter);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0; // the list drops below the box
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A click outside an open drop-down list closes the list and goes on to the widget clicked.
// Qt hands such a click on only when it could grab the pointer for the list, which a window
// manager may refuse; then the click was lost, the focus stayed in the list's box and the digits
// typed next went nowhere. The list is closed here and the click handed on whatever the grab did.
class ListClickPassesOn : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->inherits("QComboBoxPrivateContainer"))
            return false;
        auto* list = static_cast<QWidget*>(watched);
        auto* combo = qobject_cast<QComboBox*>(list->parentWidget());
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint at = press->globalPosition().toPoint();
        if (!combo || list->geometry().contains(at) || combo->rect().contains(combo->mapFromGlobal(at)))
            return false; // inside the list, or on its own box: Qt's own handling
        list->setAttribute(Qt::WA_NoMouseReplay); // handed on below, never twice
        combo->hidePopup();
        QWidget* target = QApplication::widgetAt(at);
        const QWidget* modal = QApplication::activeModalWidget();
        if (!target || (modal && target->window() != modal && !modal->isAncestorOf(target)))
            return true;
        if (!target->window()->isActiveWindow())
            target->window()->activateWindow();
        if (target->focusPolicy() & Qt::ClickFocus)
            target->setFocus(Qt::MouseFocusReason);
        QMouseEvent handedOn(QEvent::MouseButtonPress, target->mapFromGlobal(press->globalPosition()), press->globalPosition(),
                             press->button(), press->buttons(), press->modifiers());
        QCoreApplication::sendEvent(target, &handedOn);
        return true;
    }
};

// Keys every window follows:
// - Enter on a push button with the focus presses it, as Space does (a button that is not a
//   dialog's default otherwise ignores Enter, and the clerk who reached 确认 by Enter could not
//   finish); an Enter chain set on the button keeps its own rule;
// - Tab leaves a date box at once instead of stepping through its year, month and day.
class ClerkKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* button = qobject_cast<QPushButton*>(watched);
            if (!button || !button->isEnabled() || button->autoDefault() || button->isDefault()
                || button->findChild<QObject*>(QStringLiteral("ravikEnterChain"), Qt::FindDirectChildrenOnly))
                return false;
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            auto* date = qobject_cast<QDateTimeEdit*>(watched);
            if (!date || date->isWindow() || !date->parentWidget())
                return false;
            // A date edited in a grid cell leaves by the grid's own rule.
            for (QWidget* w = date->parentWidget(); w; w = w->parentWidget())
                if (qobject_cast<QAbstractItemView*>(w))
                    return false;
            // The box's parent moves the focus on as for any other box.
            QKeyEvent onward(QEvent::KeyPress, key->key(), key->modifiers());
            QCoreApplication::sendEvent(date->parentWidget(), &onward);
            return true;
        }
        return false;
    }
};

} // namespace

void useClerkStyle(QStyle* base)
{
    static ListClickPassesOn* clicks = nullptr;
    if (!clicks) {
        clicks = new ListClickPassesOn(qApp);
        qApp->installEventFilter(clicks);
        qApp->installEventFilter(new ClerkKeys(qApp));
    }
    if (!base) {
        if (dynamic_cast<ClerkStyle*>(QApplication::style()))
            return;
        base = QStyleFactory::create(QApplication::style()->name());
    }
    QApplication::setStyle(new ClerkStyle(base));
}

} // namespace ravik
