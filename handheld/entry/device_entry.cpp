// Exported device commands, memory transfers and the machine number.
#include "handheld/core/device_commands.h"
#include "handheld/core/memory_transfer.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

std::int32_t deletefile(std::int32_t port, const char* name) { return qm::deletefile(port, name); }

// start and count are signed here, while the memory transfers below take their start and size
// unsigned.
std::int32_t erase_flash(std::int32_t port, std::int32_t start, std::int32_t count)
{
    return qm::erase_flash(port, start, count);
}

std::int32_t gorun(std::int32_t port) { return qm::gorun(port); }

// The untyped pointer carries neither type nor size, so nothing at this level can check that the
// storage behind out suits the code asked for.
std::int32_t getmachinfo(std::int32_t port, std::int32_t code, void* out) { return qm::getmachinfo(port, code, out); }

std::int32_t getfilelen(std::int32_t port, const char* name, std::int32_t* length)
{
    return qm::getfilelen(port, name, length);
}

std::int32_t getdellist(std::int32_t port, void* out, std::int32_t* count) { return qm::getdellist(port, out, count); }

std::int32_t getlistbuf(std::int32_t port, void* out, std::int32_t* count) { return qm::getlistbuf(port, out, count); }

std::int32_t getlist(std::int32_t port) { return qm::getlist(port); }

std::int32_t restore_file(std::int32_t port, std::int32_t number) { return qm::restore_file(port, number); }

// link and port come last, after the two texts, while most other entries here begin with the port.
// wSetDateTime follows the same order, but its texts are const because they are inputs.
std::int32_t wGetDateTime(char* date, char* time, std::int32_t link, std::int32_t port)
{
    return qm::wGetDateTime(date, time, link, port);
}

std::int32_t wSetDateTime(const char* date, const char* time, std::int32_t link, std::int32_t port)
{
    return qm::wSetDateTime(date, time, link, port);
}

std::int32_t hs_state(std::int32_t n) { return qm::hs_state(n); }

// With unsigned parameters a start of 0x80000000 or above stays positive here; a signed 32-bit
// type would show it as negative. The same holds for the three transfers that follow.
std::int32_t memup(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path)
{
    return qm::memup(port, start, size, path);
}

std::int32_t ramup(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path)
{
    return qm::ramup(port, start, size, path);
}

// The parameter list is identical in memup, ramup, memdown and ramdown, so calling the wrong one
// of them compiles without complaint.
std::int32_t memdown(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path)
{
    return qm::memdown(port, start, size, path);
}

std::int32_t ramdown(std::int32_t port, std::uint32_t start, std::uint32_t size, const char* path)
{
    return qm::ramdown(port, start, size, path);
}

// out holds at least 21 bytes.
std::int32_t getmno(std::int32_t port, char* out) { return qm::getmno(port, out); }

std::int32_t getnumfile(std::int32_t port) { return qm::getnumfile(port); }

}
