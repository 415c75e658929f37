#pragma once
// Copies of a region of the terminal's memory to or from a PC file, and the terminal's
// machine number.
#include <cstdint>

namespace qm {

constexpr int kMachineNumberMax = 20;   // characters; callers' buffers hold 21 bytes

int memup(int port, std::uint32_t start, std::uint32_t size, const char* path);
int ramup(int port, std::uint32_t start, std::uint32_t size, const char* path);
int memdown(int port, std::uint32_t start, std::uint32_t size, const char* path);
int ramdown(int port, std::uint32_t start, std::uint32_t size, const char* path);

// The machine number (at most 20 characters, zero-terminated) into out (21 bytes).
int getmno(int port, char* out);
// Writes the 20-byte file "machno" in the current directory.
int getnumfile(int port);

// The machine-number record in a memory image: 1 and the number, or 101.
int find_machine_number(const std::uint8_t* memory, std::size_t n, char* out);

} // namespace qm
