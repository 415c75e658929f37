/*
 * Gives the library's C callers and its own entry sources one shared set of prototypes. The
 * sources that define these functions include it, so a definition whose parameters drift from its
 * prototype is rejected at compile time. C linkage leaves parameter types out of the symbol name,
 * so a program built against an older signature would still link and then pass wrong arguments;
 * signatures must therefore stay stable. The entries of compat_entry.cpp, such as ExFGet, are not
 * declared here and get no such check.
 */
#pragma once
// The exported C entry points of libqm5100.so (the ones built so far by this folder).
#include <cstdint>

extern "C" {
std::int32_t set_progress(std::int32_t mode, void* target);
std::int32_t get_errmsg(std::int32_t code, char* text, std::int32_t* completed);
std::int32_t openport(std::int32_t port);
std::int32_t closeport();
std::int32_t select_mach(std::int32_t port, const char* text);
// The capacity is no parameter: the definition supplies qm::kVersionBuffer, so raising that
// constant means callers need larger buffers.
std::int32_t get_ver(std::int32_t port, char* output);
std::int32_t getverfile(std::int32_t port);
std::int32_t setqmenv(const char* name, const char* value);
// Works like get_ver in this respect, with qm::kGetqmenvMax as the assumed capacity of buffer.
std::int32_t getqmenv(const char* name, char* buffer);
std::int32_t downfile(std::int32_t port, const char* file);
std::int32_t downtofile(std::int32_t port, const char* file, const char* device_name);
// The device name precedes the local path, while downtofile takes the local file first.
std::int32_t uploadtofile(std::int32_t port, const char* device_name, const char* local_path, std::int32_t word1,
                          std::int32_t word2, std::int32_t block_size, std::int32_t packing, std::int32_t spare);
std::int32_t uptofile(std::int32_t port, const char* device_name, const char* local_path);
std::int32_t upfile(std::int32_t port, const char* local_path);
std::int32_t upload(std::int32_t port, const char* local_path, std::int32_t word1, std::int32_t word2,
                    std::int32_t block_size, std::int32_t packing, std::int32_t spare);
std::int32_t deletefile(std::int32_t port, const char* name);
std::int32_t erase_flash(std::int32_t port, std::int32_t start, std::int32_t count);
std::int32_t gorun(std::int32_t port);
std::int32_t getmachinfo(std::int32_t port, std::int32_t code, void* out);
std::int32_t getfilelen(std::int32_t port, const char* name, std::int32_t* length);
std::int32_t getdellist(std::int32_t port, void* out, std::int32_t* count);
std::int32_t getlistbuf(std::int32_t port, void* out, std::int32_t* count);
std::int32_t getlist(std::int32_t port);
std::int32_t restore_file(std::int32_t port, std::int32_t number);
std::int32_t wGetDateTime(char* date, char* time, std::int32_t link, std::int32_t port);
std::int32_t wSetDateTime(const char* date, const char* time, std::int32_t link, std::int32_t port);
std::int32_t hs_state(std::int32_t n);
std::int32_t memup(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path);
std::int32_t ramup(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path);
std::int32_t memdown(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path);
std::int32_t ramdown(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path);
// out needs room for at least 21 bytes, and no argument tells the library how much there is.
std::int32_t getmno(std::int32_t port, char* out);
std::int32_t getnumfile(std::int32_t port);
std::int32_t down_psd(const char* password);
std::int32_t down_psd_new(std::int32_t port, const char* password);
std::int32_t down_prg(const char* path);
std::int32_t down_dbf(const char* path, std::int32_t number);
std::int32_t up_dbf(const char* path, std::int32_t number);
std::int32_t del_dbf(std::int32_t number);
std::int32_t bbug(std::int32_t port, const char* path, std::int32_t end_mode);
std::int32_t txttodbf(const char* text_path, const char* table_path, std::int32_t separator);
}
