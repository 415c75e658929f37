#include "core/ui/busy_work.h"

#include "core/db/db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace ravik {

namespace {

int depth = 0;
bool inMoment = false;
int interval = 100;
QElapsedTimer sinceMoment;

// Keeps the window of the work open until the work is done.
class CloseGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

BusyWork::BusyWork(QObject* window)
    : window_(window)
{
    if (depth++ == 0) {
        sinceMoment.start();
        Db::setPulse(&BusyWork::pulse);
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
    if (--depth == 0)
        Db::setPulse(nullptr);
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
