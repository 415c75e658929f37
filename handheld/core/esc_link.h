#pragma once
// ESC-protocol link: closing, baud switch, probe, terminal detection, and the
// openport / closeport / select_mach entry points.
#include <cstdint>

namespace qm {

// Closes the thread's handles; 1 when it closed the read handle, else the value the
// read handle had (0 when nothing was open).
int closeport();

// Switches the terminal on a COM port to a new rate (ESC "e"): 1, 202, or a link code.
// The thread's current baud becomes the new rate in every case.
int set_device_baud(int port, int baud);

// ESC "A" probe with the short wait time-out: 1 terminal there, 110, or a link code.
int probe_com_port(int port);

// Finds the terminal: 1..n COM port, 255 USB, 119 none.
int detect_port();

int openport(int port);
int select_mach(int port, const char* text);

} // namespace qm
