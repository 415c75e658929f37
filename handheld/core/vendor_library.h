#pragma once
// Other vendors' terminal libraries, loaded by file name when a call is forwarded to them.
// They are looked for in this library's own folder and then on the system loader's paths
// (never in the current directory), kept loaded, and their entry points are looked up
// through their own handle, so a name this library also exports never resolves to ours.
#include <string>

namespace qm {

// File names of the vendor libraries.
extern const char* const kVendorNolv350;   // "libNOLV350.so"
extern const char* const kVendorRuvo;      // "libruvo.so"
extern const char* const kVendor7410;      // "lib7410.so"

// The library's handle, or null when it cannot be loaded.
void* vendor_library(const char* file);
// An entry point of a vendor library, or null (library missing, entry point missing, or
// the name resolving into this library itself).
void* vendor_symbol(const char* file, const char* name);

template <class Fn>
Fn vendor_function(const char* file, const char* name)
{
    return reinterpret_cast<Fn>(vendor_symbol(file, name));
}

} // namespace qm
