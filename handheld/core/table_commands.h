#pragma once
// Commands that address the terminal's data by table number, its password and its
// application program: "I", "J", "B", "D", "F" on serial, and their USB exchanges.
namespace qm {

int down_psd(const char* password);
int down_psd_new(int port, const char* password);
int down_prg(const char* path);
int down_dbf(const char* path, int number);
int up_dbf(const char* path, int number);
int del_dbf(int number);

int down_psd_com(int port, const char* password);
int down_psd_usb(const char* password);
int down_prg_com(const char* path);
int down_dbf_com(const char* path, int number);
int up_dbf_com(const char* path, int number);
int del_dbf_com(int number);

// Loads a serial image of the boot loader: wake-up, rate ladder, echoed lines, end record.
int bbug(int port, const char* path, int end_mode);

} // namespace qm
