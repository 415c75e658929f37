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
// and clicks wait, held by the program, and reach their windows once the work is done) and no
// timers (a timed job must not start in the middle of another), and no window of the program
// closes until the work ends: the window the work belongs to and every window shown when it began
// ignore a close (their button, the window manager's close, a posted call); a work that names
// what it does ("正在结转，请稍候") says so as a notice when it refuses a close.
#include <QObject>
#include <QPointer>
#include <QString>

class QProgressBar;

namespace ravik {

// Before a step that gives the event loop no moment (a final commit): the gauge says so, painted
// at once, so the window that stands still for it has said why. The gauge shows its percentage
// again from its next value on.
inline const QString kSavingStep = QStringLiteral("正在保存…");
void announceOnGauge(QProgressBar* gauge, const QString& text = kSavingStep);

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

    // While the work waits for another station's lock, the work's window says so over its middle
    // (the label "WaitNotice"), and says nothing once the wait is over.
    static void showWaitNotice(const QString& text);
    // After work that gave up: the keys and clicks that came meanwhile are thrown away rather than
    // landing on the message that follows; answers how many keys were typed, for the message.
    static int dropWaitingInput();
    // The message of work that gave up waiting, after dropping that input: says how many keys
    // typed meanwhile did nothing, so the clerk types them again.
    static QString gaveUpText(const QString& message);

private:
    QPointer<QObject> window_;
    QObject* closeGuard_ = nullptr;
    QString previousNotice_;
};

// Around an operation that is quick unless another station holds a lock it needs (a payment
// during a month-end): only while it waits (for a lock, or for a PostgreSQL statement the server
// is slow to answer) does the event loop get its moments, as under BusyWork, and the window says
// what it waits for; otherwise the operation runs as it is.
class WaitingWork {
public:
    explicit WaitingWork(QWidget* window);
    ~WaitingWork();
    WaitingWork(const WaitingWork&) = delete;
    WaitingWork& operator=(const WaitingWork&) = delete;

private:
    QPointer<QWidget> window_;
    QObject* closeGuard_ = nullptr;
};

} // namespace ravik
