/*
 * Keeps the link and protocol records separate for each thread, while one set of time-outs and the
 * current wait serve the whole process.
 */
#include "handheld/core/link_state.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace qm {

namespace {
thread_local bool transfer_in_progress = false;
}

bool transfer_running() { return transfer_in_progress; }
void set_transfer_running(bool running) { transfer_in_progress = running; }

ThreadLinkState& link_state()
{
    thread_local ThreadLinkState rec;
    return rec;
}

ThreadProtocolState& protocol_state()
{
    thread_local ThreadProtocolState rec;
    return rec;
}

namespace {
std::mutex timeouts_mutex;
LinkTimeouts timeouts;
// Atomic because wait_timeout reads it without the mutex; the 6000 here matches the wait_ms
// default and has to change with it.
std::atomic<int> current_wait{6000};
} // namespace

const LinkTimeouts& link_timeouts()
{
    return timeouts;
}

void set_link_timeouts(const LinkTimeouts& t)
{
    std::lock_guard lock(timeouts_mutex);
    timeouts = t;
    current_wait = t.wait_ms;
}

int wait_timeout()
{
    return current_wait.load();
}

void set_wait_timeout(int ms)
{
    current_wait = ms;
}

void sleep_ms(int ms)
{
    // Zero or a negative time returns at once.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qm
