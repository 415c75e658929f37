// What happens when the library is loaded: the whole process is raised to high priority
// (a refusal without privilege is ignored) and the own progress window is offered.
#include "handheld/core/outcome_log.h"
#include "handheld/entry/progress_window.h"

#include <sys/resource.h>

namespace {

__attribute__((constructor)) void qm5100_loaded()
{
    // Best effort: raising priority needs privilege; without it nothing changes.
    (void)::setpriority(PRIO_PROCESS, 0, -10);
    qm::module_directory();   // fixed now, from the library's own file
    qm::install_progress_window();
}

} // namespace
