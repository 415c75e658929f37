#pragma once
// Whole-file transfers with an ESC-protocol terminal: download "S", upload "T" and "j",
// over a serial port or USB; a legacy terminal gets the transfer through the legacy
// protocol instead.
#include <cstdint>
#include <string>

namespace qm {

constexpr int kSerialBlock = 4096;
constexpr int kUsbBlock = 8192;
constexpr int kSerialNameField = 18;
constexpr int kUsbNameField = 20;
constexpr long long kDwnSkipSmall = 0x100000;
constexpr long long kDwnSkipLarge = 0x200000;
constexpr int kTransferBaud = 115200;
constexpr int kCommandBaud = 38400;

// Downloads (PC to terminal). The plain forms name the file on the terminal as the local
// path's file-name part; the named forms use the device name's file-name part, lower-cased.
int download_com(int port, const char* path);
int download_com_named(int port, const char* path, const char* device_name);
int download_usb(const char* path);
int download_usb_named(const char* path, const char* device_name);

// Uploads (terminal to PC).
int upload_com(int port, const char* device_name, const char* local_path);
int upload_com_packed(int port, const char* device_name, const char* local_path, int word1, int word2,
                      int block_size, int packing);
int upload_usb(const char* device_name, const char* local_path);

// Cuts a dBASE file after its end-of-file mark and fixes its record count when the
// terminal sent more than the table holds.
void repair_dbf_tail(const char* path);

// Run-length unpacking of one "j" block. Returns the bytes produced (also in *out_len), or
// -1 when the output would pass capacity (nothing beyond capacity is written).
int unpack_runs(int packed_len, const std::uint8_t* packed, int* out_len, std::uint8_t* out, int capacity);

// Entry points.
int uploadtofile(int port, const char* device_name, const char* local_path, int word1, int word2,
                 int block_size, int packing, int spare);
int uptofile(int port, const char* device_name, const char* local_path);
int upfile(int port, const char* local_path);
int upload(int port, const char* local_path, int word1, int word2, int block_size, int packing, int spare);

}  // namespace qm
