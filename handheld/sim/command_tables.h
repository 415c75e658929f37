#pragma once
// Command dispatch of the simulated terminal. Each protocol has a table keyed by its
// command (the letter after ESC on serial, the first byte of a USB transfer, the first
// word of a legacy command line). A file adds its commands with a static registrar, so
// new commands need no edit here (the simulator is an object library: nothing is dropped).
#include "handheld/sim/serial_line.h"
#include "handheld/sim/usb_line.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qmsim {

class LegacyStream;

// Serial ESC: called after ESC and the letter were read.
using EscSerialHandler = std::function<void(SerialLine&)>;
// USB ESC: called with the transfer that carried the letter.
using EscUsbHandler = std::function<void(UsbLine&, const std::vector<std::uint8_t>& first)>;
// Legacy: called after the line was read, with the text after the first word.
using LegacyHandler = std::function<void(LegacyStream&, const std::string& args)>;

std::map<std::uint8_t, EscSerialHandler>& esc_serial_table();
std::map<std::uint8_t, EscUsbHandler>& esc_usb_table();
std::map<std::string, LegacyHandler>& legacy_table();

struct RegisterEscSerial {
    RegisterEscSerial(std::uint8_t letter, EscSerialHandler h) { esc_serial_table()[letter] = std::move(h); }
};
struct RegisterEscUsb {
    RegisterEscUsb(std::uint8_t letter, EscUsbHandler h) { esc_usb_table()[letter] = std::move(h); }
};
struct RegisterLegacy {
    RegisterLegacy(const std::string& word, LegacyHandler h) { legacy_table()[word] = std::move(h); }
};

// The boot loader's side of a serial line (boot_loader.cpp).
void run_boot_loader(SerialLine& line, const std::atomic<bool>& stop);

// 8-bit sum.
std::uint8_t sum8(const std::vector<std::uint8_t>& bytes);

} // namespace qmsim
