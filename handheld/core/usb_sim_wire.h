#pragma once
// The simulator's stand-in for the USB bus: one Unix stream socket per opened device,
// carrying frames [kind: 1 byte][length: 4 bytes, least significant first][data].
// One bulk transfer is one frame, so a zero-length packet is a frame of length 0.
#include <cstdint>

namespace qm::usbwire {

enum Kind : std::uint8_t {
    kBulkOut = 0,     // host -> device, the write pipe
    kBulkIn = 1,      // device -> host, the read pipe
    kDeviceInfo = 2,  // device -> host, first frame: one byte, the interface class
    kPipeReset = 3,   // host -> device: one byte, 2 read pipe / 3 write pipe
};

enum Class : std::uint8_t { kClassEsc = 0, kClassLegacy = 1 };

constexpr int kHeadSize = 5;

} // namespace qm::usbwire
