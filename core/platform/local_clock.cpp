/*
 * Holds one process-wide clock setter that can be swapped, and implements the real one, which
 * hands the time to the operating system.
 */
#include "core/platform/local_clock.h"

#include <ctime>

namespace ravik {

namespace {
// Created on first use, so start-up order does not matter.
std::unique_ptr<LocalClockSetter>& slot()
{
    static std::unique_ptr<LocalClockSetter> p = std::make_unique<SystemLocalClockSetter>();
    return p;
}
} // namespace

LocalClockSetter& LocalClockSetter::instance() { return *slot(); }

void LocalClockSetter::install(std::unique_ptr<LocalClockSetter> setter)
{
    slot() = setter ? std::move(setter) : std::make_unique<SystemLocalClockSetter>();
}

bool SystemLocalClockSetter::setLocalClock(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return false;
    const qint64 ms = localTime.toMSecsSinceEpoch();
    timespec ts{};
    // Split into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

} // namespace ravik
