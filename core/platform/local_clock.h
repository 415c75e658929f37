#pragma once
// Setting the computer's clock (the login offers to take the database server's time). The real
// form needs the right to set the time; without it the clock stays as it was.
#include <QDateTime>
#include <memory>
#include <vector>

namespace ravik {

class LocalClockSetter {
public:
    virtual ~LocalClockSetter() = default;
    // Sets the local wall-clock time; false when the system refused.
    virtual bool setLocalClock(const QDateTime& localTime) = 0;

    static LocalClockSetter& instance();
    // Takes ownership; nullptr restores the system form.
    static void install(std::unique_ptr<LocalClockSetter> setter);
};

// clock_settime(CLOCK_REALTIME).
class SystemLocalClockSetter : public LocalClockSetter {
public:
    bool setLocalClock(const QDateTime& localTime) override;
};

class RecordingLocalClockSetter : public LocalClockSetter {
public:
    bool setLocalClock(const QDateTime& localTime) override { calls.push_back(localTime); return true; }
    std::vector<QDateTime> calls;
};

} // namespace ravik
