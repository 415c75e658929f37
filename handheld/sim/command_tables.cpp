/*
 * Keeps the three dispatch tables as function-local statics, so whichever registrar runs first
 * during static initialisation finds its map already built, and adds bytes modulo 256 for the
 * packet checks.
 */
#include "handheld/sim/command_tables.h"

namespace qmsim {

std::map<std::uint8_t, EscSerialHandler>& esc_serial_table()
{
    static std::map<std::uint8_t, EscSerialHandler> t;
    return t;
}

std::map<std::uint8_t, EscUsbHandler>& esc_usb_table()
{
    static std::map<std::uint8_t, EscUsbHandler> t;
    return t;
}

std::map<std::string, LegacyHandler>& legacy_table()
{
    static std::map<std::string, LegacyHandler> t;
    return t;
}

std::uint8_t sum8(const std::vector<std::uint8_t>& bytes)
{
    std::uint8_t s = 0;
    for (auto b : bytes)
        s = static_cast<std::uint8_t>(s + b);
    return s;
}

} // namespace qmsim
