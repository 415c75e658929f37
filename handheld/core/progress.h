#pragma once
// Progress reporting of transfers: callback, own window or message.
#include "handheld/core/link_state.h"

#include <cstdint>

namespace qm {

// set_progress: stores mode and target; mode 3 registers the message named after the
// thread id ("%x") and returns its id (1124 when that fails); other modes return 1.
std::int32_t set_progress(std::int32_t mode, void* target);

// Called once at the start of a transfer's data phase (caption may be null).
void progress_begin(ThreadLinkState& rec, const char* caption);
// Reports a percentage in the thread's mode.
void progress_update(ThreadLinkState& rec, int percent);
// End of a transfer: destroys the own progress window in mode 2 (no call in modes 1, 3).
void progress_end(ThreadLinkState& rec);

// The own progress window is made by the shared library's window code (Qt); without it
// (or without a running application) the window "cannot be created".
struct ProgressWindowHooks {
    void* (*create)(void* owner, const char* caption);   // null: cannot be created
    void (*update)(void* window, int percent);          // bar + "The Progress: %d%%"
    void (*destroy)(void* window);
};
void set_progress_window_hooks(const ProgressWindowHooks* hooks);

// Registered message ids (stand-in for the window-message registry): the same name
// always gives the same id, starting at 0xC000.
std::uint32_t register_message(const char* name);

} // namespace qm
