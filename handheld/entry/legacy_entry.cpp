#include "handheld/core/legacy_commands.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

std::int32_t setqmenv(const char* name, const char* value)
{
    return qm::setqmenv(name, value);
}

// The caller's buffer holds at least qm::kGetqmenvMax (256) bytes; a longer reply is cut.
std::int32_t getqmenv(const char* name, char* buffer)
{
    return qm::getqmenv(name, buffer, qm::kGetqmenvMax);
}

}
