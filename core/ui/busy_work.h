#pragma once
// Long work on the one UI thread without a frozen screen.
//
//   BusyWork busy(this);           // for as long as the work runs
//   ComputeTheReport(db, ...);     // every statement gives the event loop its moment
//   for (row : rows) { ...; BusyWork::pulse(); }   // work outside the database asks itself
//
// While a BusyWork lives, the event loop gets a moment about every 100 ms of the work: before each
// database statement, every few thousand steps inside a long SQLite statement, and wherever the
// work calls pulse(). The moment delivers painting, exposure and the other window and posted
// events, so every window keeps its picture and a gauge moves. It delivers no user input (keys
// and clicks wait until the work is done) and no timers (a timed job must not start in the middle
// of another), and no window of the program closes until the work ends: the window the work
// belongs to and every window shown when it began ignore a close (their button, a posted call);
// a work that names what it does ("正在结转，请稍候") says so as a notice when it refuses a close.
#include <QObject>
#include <QPointer>
#include <QString>

namespace ravik {

class BusyWork {
public:
    explicit BusyWork(QObject* window = nullptr, const QString& closeRefusedNotice = QString());
    ~BusyWork();
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

    // Gives the event loop its moment when the last one is long enough ago; nothing outside a
    // BusyWork, and nothing while a moment is already running.
    static void pulse();
    static bool active();

    // Milliseconds between moments (100); tests set 0 to have one at every chance.
    static void setInterval(int milliseconds);

private:
    QPointer<QObject> window_;
    QObject* closeGuard_ = nullptr;
    QString previousNotice_;
};

} // namespace ravik
