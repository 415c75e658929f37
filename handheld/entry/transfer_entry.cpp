// Exported file-transfer entry points: table download, upload, and their siblings.
#include "handheld/core/esc_transfer.h"
#include "handheld/core/table_download.h"
#include "handheld/entry/qm5100_api.h"

#include <cstdint>

extern "C" {

std::int32_t downfile(std::int32_t port, const char* file) { return qm::downfile(port, file); }

// Adds a device name to what downfile takes, so the caller can state the name separately from the
// local file.
std::int32_t downtofile(std::int32_t port, const char* file, const char* device_name)
{
    return qm::downtofile(port, file, device_name);
}

// The five trailing integers go through as given, with no defaults or limits applied here. They
// share one type, so only their order keeps them apart.
std::int32_t uploadtofile(std::int32_t port, const char* device_name, const char* local_path, std::int32_t word1,
                          std::int32_t word2, std::int32_t block_size, std::int32_t packing, std::int32_t spare)
{
    return qm::uploadtofile(port, device_name, local_path, word1, word2, block_size, packing, spare);
}

// The short form of uploadtofile: the five integers are absent, and their choice is left to
// qm::uptofile.
std::int32_t uptofile(std::int32_t port, const char* device_name, const char* local_path)
{
    return qm::uptofile(port, device_name, local_path);
}

std::int32_t upfile(std::int32_t port, const char* local_path) { return qm::upfile(port, local_path); }

// Matches uploadtofile without the device name, so the local path moves up to second place.
std::int32_t upload(std::int32_t port, const char* local_path, std::int32_t word1, std::int32_t word2,
                    std::int32_t block_size, std::int32_t packing, std::int32_t spare)
{
    return qm::upload(port, local_path, word1, word2, block_size, packing, spare);
}

}  // extern "C"
