/*
 * Serves one process-wide context through a static pointer that it does not own, with a lazily
 * built default behind it.
 */
#include "core/app_context.h"

namespace ravik {

namespace {
AppContext*& current()
{
    static AppContext* ctx = nullptr;
    return ctx;
}
AppContext& fallback()
{
    static AppContext ctx;
    return ctx;
}
} // namespace

AppContext& appContext()
{
    return current() ? *current() : fallback();
}

void setAppContext(AppContext* context) { current() = context; }

} // namespace ravik
