#pragma once
// Serial link of the ESC protocol: COMn -> device path through the port map, exclusive
// open, 8 data bits, the parity asked, 1 stop bit, raw mode.
#include "handheld/core/channel.h"
#include "handheld/core/link_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// COM number -> device path, in listing order (the order serial ports are searched).
struct PortMap {
    std::vector<std::pair<int, std::string>> ports;
    std::optional<std::string> path_of(int com) const;
};

// The map in force: the test override, else the environment variable QM5100_PORTS
// ("1=/dev/pts/3,3=/dev/pts/4"; set but empty means no ports), else the key Map of
// section Ports in QM5100.ini (same form), else the ports under /sys/class/tty
// (ttyS* with a UART, then ttyUSB*, then ttyACM*) numbered COM1, COM2, ...
PortMap port_map();
PortMap parse_port_map(const std::string& text);
void set_port_map_override(std::optional<PortMap> map);

// The serial port numbers the system lists, at most 20.
std::vector<int> list_com_ports();

constexpr int kParityNone = 0;
constexpr int kParityEven = 2;

// Opens a serial port as a Channel (exclusive: TIOCEXCL + flock). Null on failure.
std::shared_ptr<Channel> open_serial_channel(const std::string& device, int baud, int parity);

// ESC link primitives on the thread record.
// com_open: baud 38400 means the thread's current baud. 1, or 299.
int com_open(int port, int parity, int baud);
// 1, 201 time-out, 299 other failure.
int com_write(ThreadLinkState& rec, const void* bytes, int count, int* written);
// Clears the buffer, reads count bytes: 1, 201 time-out, 299, -1 event mask failure.
int com_read(ThreadLinkState& rec, void* buffer, int count, int* got);
// 10 ms pause after the first acknowledgement of most serial commands.
void link_pause();

// Convenience: write one byte / read one byte on the thread record.
int com_write_byte(ThreadLinkState& rec, std::uint8_t b);
int com_read_byte(ThreadLinkState& rec, std::uint8_t* b);

} // namespace qm
