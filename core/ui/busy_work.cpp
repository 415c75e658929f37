#include "core/ui/busy_work.h"

#include "core/db/db.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

namespace ravik {

namespace {

int depth = 0;
QString refusedNotice; // what the innermost work that names itself says to a refused close
bool inMoment = false;
int interval = 100;
QElapsedTimer sinceMoment;

// Keeps the windows open until the work is done.
class CloseGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        if (!refusedNotice.isEmpty()) {
            auto* w = qobject_cast<QWidget*>(watched);
            notice(refusedNotice, w ? w->window() : nullptr);
        }
        return true;
    }
};

// One guard for the whole work, on every window the program shows when the work begins (the main
// window among them: closing it would end the work's window under the work).
CloseGuard* windowsGuard = nullptr;
QPointer<QWidget> workWindow; // the outermost work's window, where a wait is told

// Eats the input that waited, counting the keys.
class InputDrain : public QObject {
public:
    int keys = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            ++keys;
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};

// Holds back the input a moment would deliver, to hand it on once the work is done. The moment
// itself lets every event of the window system through: an X11 platform counts the window
// manager's close request as input, so a moment that left input to the platform would hold the
// close back too, and the window would close after the work instead of saying why it cannot.
class InputHold : public QObject {
public:
    static bool held(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    // What waited, in the order it came.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> waiting;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (held(type)) {
            waiting.emplace_back(watched, event->clone());
            return true;
        }
        switch (type) {
        case QEvent::ShortcutOverride:
            // Taken as the focus widget's own key, so no shortcut fires: the key itself waits.
            event->accept();
            return true;
        case QEvent::Shortcut:
        case QEvent::MouseMove:
        case QEvent::TabletMove:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

InputHold& inputHold()
{
    static InputHold hold;
    return hold;
}

// The moment of a work: painting, exposure, posted events and the window manager's requests, no
// timer; the input that comes meanwhile waits (see InputHold).
void moment()
{
    inMoment = true;
    {
        const Db::Moment moment; // what the moment delivers keeps off the work's connections
        QCoreApplication::instance()->installEventFilter(&inputHold());
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
        QCoreApplication::instance()->removeEventFilter(&inputHold());
    }
    inMoment = false;
}

// Once the work is done the input that waited reaches its windows, as if it came now.
void handOnWaitingInput()
{
    auto waiting = std::move(inputHold().waiting);
    inputHold().waiting.clear();
    for (auto& [receiver, event] : waiting)
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
}

} // namespace

BusyWork::BusyWork(QObject* window, const QString& closeRefusedNotice)
    : window_(window)
    , previousNotice_(refusedNotice)
{
    if (!closeRefusedNotice.isEmpty())
        refusedNotice = closeRefusedNotice;
    if (depth++ == 0) {
        sinceMoment.start();
        Db::setPulse(&BusyWork::pulse);
        Db::setWaitNotice(&BusyWork::showWaitNotice);
        workWindow = qobject_cast<QWidget*>(window);
        windowsGuard = new CloseGuard;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            for (QWidget* w : QApplication::topLevelWidgets())
                w->installEventFilter(windowsGuard);
    }
    if (window) {
        closeGuard_ = new CloseGuard(window);
        window->installEventFilter(closeGuard_);
    }
}

BusyWork::~BusyWork()
{
    if (window_ && closeGuard_) {
        window_->removeEventFilter(closeGuard_);
        delete closeGuard_;
    }
    refusedNotice = previousNotice_;
    if (--depth == 0) {
        Db::setPulse(nullptr);
        showWaitNotice(QString());
        Db::setWaitNotice(nullptr);
        workWindow = nullptr;
        delete windowsGuard; // leaves every window's filters
        windowsGuard = nullptr;
        handOnWaitingInput();
    }
}

void BusyWork::pulse()
{
    if (depth == 0 || inMoment || !QCoreApplication::instance() || sinceMoment.elapsed() < interval)
        return;
    moment();
    sinceMoment.restart();
}

bool BusyWork::active() { return depth > 0; }

WaitingWork::WaitingWork(QWidget* window)
    : window_(window)
{
    if (BusyWork::active())
        return; // the work's own pulse and notice serve
    workWindow = window;
    closeGuard_ = new CloseGuard(window);
    window->installEventFilter(closeGuard_);
    Db::setWaitNotice(&BusyWork::showWaitNotice);
    Db::setWaitPulse([] {
        if (inMoment || !QCoreApplication::instance())
            return;
        moment();
    });
}

WaitingWork::~WaitingWork()
{
    if (!closeGuard_)
        return;
    BusyWork::showWaitNotice(QString());
    Db::setWaitPulse(nullptr);
    Db::setWaitNotice(nullptr);
    workWindow = nullptr;
    if (window_)
        window_->removeEventFilter(closeGuard_);
    delete closeGuard_;
    handOnWaitingInput();
}

void BusyWork::showWaitNotice(const QString& text)
{
    QWidget* window = workWindow;
    if (!window)
        return;
    auto* label = window->findChild<QLabel*>(QStringLiteral("WaitNotice"), Qt::FindDirectChildrenOnly);
    if (text.isEmpty()) {
        if (label)
            label->hide();
    } else {
        if (!label) {
            label = new QLabel(window);
            label->setObjectName(QStringLiteral("WaitNotice"));
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            label->setAutoFillBackground(true);
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
            label->setStyleSheet(QStringLiteral("QLabel { background: #fff8d0; color: #a00000; font-weight: bold; padding: 12px; }"));
        }
        label->setText(text);
        const int width = std::min(window->width() - 20, 420);
        label->setGeometry((window->width() - width) / 2, window->height() / 2 - 40, width, 80);
        label->show();
        label->raise();
    }
    window->repaint();
}

int BusyWork::dropWaitingInput()
{
    if (!QCoreApplication::instance())
        return 0;
    InputDrain drain;
    QCoreApplication::instance()->installEventFilter(&drain);
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
    QCoreApplication::instance()->removeEventFilter(&drain);
    return drain.keys;
}

QString BusyWork::gaveUpText(const QString& message)
{
    const int typed = dropWaitingInput();
    return typed > 0 ? message + QStringLiteral("\n等候期间按下的%1个键没有生效，请重新输入。").arg(typed) : message;
}

void announceOnGauge(QProgressBar* gauge, const QString& text)
{
    if (!gauge)
        return;
    gauge->setFormat(text);
    QObject::connect(gauge, &QProgressBar::valueChanged, gauge, [gauge] { gauge->setFormat(QStringLiteral("%p%")); },
                     Qt::SingleShotConnection);
    gauge->window()->repaint();
}

void BusyWork::setInterval(int milliseconds) { interval = milliseconds; }

} // namespace ravik
