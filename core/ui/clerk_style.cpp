#include "core/ui/clerk_style.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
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
        if (control != CC_ComboBox || !(option->state & State_HasFocus) || !(option->state & State_Enabled))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
        painter->restore();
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

} // namespace

void useClerkStyle(QStyle* base)
{
    static ListClickPassesOn* clicks = nullptr;
    if (!clicks) {
        clicks = new ListClickPassesOn(qApp);
        qApp->installEventFilter(clicks);
    }
    if (!base) {
        if (dynamic_cast<ClerkStyle*>(QApplication::style()))
            return;
        base = QStyleFactory::create(QApplication::style()->name());
    }
    QApplication::setStyle(new ClerkStyle(base));
}

} // namespace ravik
