#include "handheld/core/version.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

// The caller's buffer holds at least 20 bytes.
std::int32_t get_ver(std::int32_t port, char* output)
{
    return qm::get_ver(port, output, qm::kVersionBuffer);
}

std::int32_t getverfile(std::int32_t port)
{
    return qm::getverfile(port);
}

}
