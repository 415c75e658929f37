#pragma once
// A posted QEvent::User that notes whether it was delivered while a button's click was still
// running: the window gave the event loop its moments during the work.
#include <QEvent>
#include <QObject>

namespace ravik::test {

class Probe : public QObject {
public:
    bool clickReturned = false;
    bool deliveredDuringClick = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        deliveredDuringClick = !clickReturned;
        return true;
    }
};

} // namespace ravik::test
