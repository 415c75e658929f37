/*
 * Hands the C calls that open, close and select to their namesakes in namespace qm, keeping no
 * state here.
 */
#include "handheld/core/esc_link.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

std::int32_t openport(std::int32_t port)
{
    return qm::openport(port);
}

std::int32_t closeport()
{
    return qm::closeport();
}

std::int32_t select_mach(std::int32_t port, const char* text)
{
    return qm::select_mach(port, text);
}

}
