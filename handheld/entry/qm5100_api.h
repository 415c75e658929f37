#pragma once
// The exported C entry points of libqm5100.so (the ones built so far by this folder).
#include <cstdint>

extern "C" {
std::int32_t set_progress(std::int32_t mode, void* target);
std::int32_t get_errmsg(std::int32_t code, char* text, std::int32_t* completed);
std::int32_t openport(std::int32_t port);
std::int32_t closeport();
std::int32_t select_mach(std::int32_t port, const char* text);
std::int32_t get_ver(std::int32_t port, char* output);
std::int32_t getverfile(std::int32_t port);
std::int32_t setqmenv(const char* name, const char* value);
std::int32_t getqmenv(const char* name, char* buffer);
std::int32_t downfile(std::int32_t port, const char* file);
std::int32_t downtofile(std::int32_t port, const char* file, const char* device_name);
std::int32_t uploadtofile(std::int32_t port, const char* device_name, const char* local_path, std::int32_t word1,
                          std::int32_t word2, std::int32_t block_size, std::int32_t packing, std::int32_t spare);
std::int32_t uptofile(std::int32_t port, const char* device_name, const char* local_path);
std::int32_t upfile(std::int32_t port, const char* local_path);
std::int32_t upload(std::int32_t port, const char* local_path, std::int32_t word1, std::int32_t word2,
                    std::int32_t block_size, std::int32_t packing, std::int32_t spare);
}
