#include "core/platform/time_zone.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace ravik {

void readTimeZoneOnce()
{
    if (std::getenv("TZ") || ::access("/etc/localtime", R_OK) != 0)
        return;
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

} // namespace ravik
