#pragma once
// Terminal firmware version.

namespace qm {

constexpr int kVersionBuffer = 20;   // the entry point's output holds at least this

// 1 and the version text (cut to capacity - 1 characters and terminated), or a code.
int get_ver(int port, char* output, int capacity = kVersionBuffer);
int get_ver_com(int port, char* output, int capacity);
int get_ver_usb(char* output, int capacity);
// Writes the 20-byte file "version" in the current directory.
int getverfile(int port);

} // namespace qm
