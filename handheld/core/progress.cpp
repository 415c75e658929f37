#include "handheld/core/progress.h"

#include "handheld/core/settings.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <sys/syscall.h>

namespace qm {

namespace {
std::atomic<const ProgressWindowHooks*> window_hooks{nullptr};
std::mutex messages_mutex;
std::map<std::string, std::uint32_t> messages;
} // namespace

void set_progress_window_hooks(const ProgressWindowHooks* hooks)
{
    window_hooks = hooks;
}

std::uint32_t register_message(const char* name)
{
    if (!name || !*name)
        return 0;
    std::lock_guard lock(messages_mutex);
    auto it = messages.find(name);
    if (it != messages.end())
        return it->second;
    std::uint32_t id = 0xC000 + static_cast<std::uint32_t>(messages.size());
    messages.emplace(name, id);
    return id;
}

std::int32_t set_progress(std::int32_t mode, void* target)
{
    ThreadLinkState& rec = link_state();
    rec.progress_mode = mode;
    rec.progress_target = target;
    if (mode != kProgressMessage)
        return 1;
    char name[32];
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(::syscall(SYS_gettid)));
    std::uint32_t id = register_message(name);
    rec.progress_message_id = id ? id : 1124;
    return static_cast<std::int32_t>(rec.progress_message_id);
}

void progress_begin(ThreadLinkState& rec, const char* caption)
{
    set_transfer_running(true);
    if (rec.progress_mode == kProgressNone) {
        if (read_profile_int("ProgressBar", "AutoShow", 1) != 0)
            rec.progress_mode = kProgressWindow;
    }
    switch (rec.progress_mode) {
    case kProgressWindow: {
        const ProgressWindowHooks* hooks = window_hooks.load();
        if (rec.progress_window && hooks)
            hooks->destroy(rec.progress_window);
        rec.progress_window = hooks ? hooks->create(rec.progress_target, caption) : nullptr;
        if (!rec.progress_window)
            rec.progress_mode = kProgressNone;
        return;
    }
    case kProgressCallback:
        if (rec.progress_target) {
            reinterpret_cast<ProgressCallback>(rec.progress_target)(0);
            return;
        }
        break;
    case kProgressMessage:
        if (rec.progress_target) {
            reinterpret_cast<ProgressMessageReceiver>(rec.progress_target)(rec.progress_message_id, 0, 0);
            return;
        }
        break;
    default:
        break;
    }
    rec.progress_mode = kProgressNone;
}

void progress_update(ThreadLinkState& rec, int percent)
{
    switch (rec.progress_mode) {
    case kProgressWindow:
        if (const ProgressWindowHooks* hooks = window_hooks.load(); hooks && rec.progress_window)
            hooks->update(rec.progress_window, percent);
        break;
    case kProgressMessage:
        if (rec.progress_target)
            reinterpret_cast<ProgressMessageReceiver>(rec.progress_target)(rec.progress_message_id, percent, 0);
        break;
    case kProgressCallback:
        if (rec.progress_target)
            reinterpret_cast<ProgressCallback>(rec.progress_target)(percent);
        break;
    default:
        break;
    }
}

void progress_end(ThreadLinkState& rec)
{
    set_transfer_running(false);
    if (rec.progress_mode == kProgressWindow && rec.progress_window) {
        if (const ProgressWindowHooks* hooks = window_hooks.load())
            hooks->destroy(rec.progress_window);
    }
    rec.progress_window = nullptr;
}

} // namespace qm
