// libpw17dll.so: a stand-in for the outside legacy terminal library. Its two entry points
// forward to the entry points of the same name and parameters in libqm5100.so beside it; when
// that library or entry is missing they fail with a negative result, as the legacy library does.
#include <cstdint>
#include <dlfcn.h>
#include <string>

namespace {

using ExFFn = std::int16_t (*)(const char*, const char*, std::int16_t, std::int32_t, std::int32_t);

// libqm5100.so from the folder this library was loaded from.
ExFFn forward(const char* name)
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&forward), &self) || !self.dli_fname)
        return nullptr;
    std::string path = self.dli_fname;
    const auto slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "libqm5100.so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return h ? reinterpret_cast<ExFFn>(dlsym(h, name)) : nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) std::int16_t ExFPut(const char* local, const char* device, std::int16_t port,
                                                           std::int32_t baud, std::int32_t zero)
{
    static const ExFFn f = forward("ExFPut");
    return f ? f(local, device, port, baud, zero) : std::int16_t(-1);
}

__attribute__((visibility("default"))) std::int16_t ExFGet(const char* local, const char* device, std::int16_t port,
                                                           std::int32_t baud, std::int32_t zero)
{
    static const ExFFn f = forward("ExFGet");
    return f ? f(local, device, port, baud, zero) : std::int16_t(-1);
}
}
