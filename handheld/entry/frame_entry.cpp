/*
 * Passes the progress setting and the error-text request from C callers to the namesakes in
 * namespace qm and returns their results.
 */
#include "handheld/core/progress.h"
#include "handheld/core/result_codes.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

std::int32_t set_progress(std::int32_t mode, void* target)
{
    return qm::set_progress(mode, target);
}

std::int32_t get_errmsg(std::int32_t code, char* text, std::int32_t* completed)
{
    return qm::get_errmsg(code, text, completed);
}

}
