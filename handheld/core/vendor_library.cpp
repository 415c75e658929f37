#include "handheld/core/vendor_library.h"

#include "handheld/core/outcome_log.h"

#include <dlfcn.h>

namespace qm {

const char* const kVendorNolv350 = "libNOLV350.so";
const char* const kVendorRuvo = "libruvo.so";
const char* const kVendor7410 = "lib7410.so";

namespace {

// Base address of the object this code is part of.
const void* own_base()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&own_base), &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

} // namespace

void* vendor_library(const char* file)
{
    if (!file || !*file)
        return nullptr;
    // Beside this library first, then the loader's own search (a bare name never means
    // the current directory to the loader).
    const std::string beside = module_directory() + "/" + file;
    if (void* h = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
        return h;
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* vendor_symbol(const char* file, const char* name)
{
    void* handle = vendor_library(file);
    if (!handle)
        return nullptr;
    void* sym = dlsym(handle, name);
    if (!sym)
        return nullptr;
    Dl_info info{};
    if (dladdr(sym, &info) != 0 && info.dli_fbase == own_base())
        return nullptr;
    return sym;
}

} // namespace qm
