#pragma once
// Every "today" and "now" of the programs comes from here, so tests can fix the time.
#include <QDateTime>
#include <memory>

namespace ravik {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The process-wide clock; the system clock unless a test installed another.
    static Clock& instance();
    // Takes ownership; nullptr restores the system clock.
    static void install(std::unique_ptr<Clock> clock);
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }
    void advanceSeconds(qint64 s) { at_ = at_.addSecs(s); }

private:
    QDateTime at_;
};

} // namespace ravik
