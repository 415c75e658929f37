#include "core/ui/busy_work.h"

#include "core/db/db.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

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
        delete windowsGuard; // leaves every window's filters
        windowsGuard = nullptr;
    }
}

void BusyWork::pulse()
{
    if (depth == 0 || inMoment || !QCoreApplication::instance() || sinceMoment.elapsed() < interval)
        return;
    inMoment = true;
    {
        const Db::Moment moment; // what the moment delivers keeps off the work's connections
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    }
    inMoment = false;
    sinceMoment.restart();
}

bool BusyWork::active() { return depth > 0; }

void BusyWork::setInterval(int milliseconds) { interval = milliseconds; }

} // namespace ravik
