#pragma once
// Entry points of two other vendors' terminal libraries (the device-manager family of
// lib7410 and the file-exchange family of libruvo), served with our own terminal when one
// is there and handed to the other library otherwise; and the five own entry points
// SendFileToHc, SendFileToPc, GetHcNum, GetDateTime and SetDateTime.
#include <cstdint>
#include <string>

namespace qm {

using Arg = std::intptr_t;   // an argument passed on unchanged whose meaning is the vendor's

// lib7410 family: 0 success, negative failure (-9 when the library is missing).
int GetDevNum();
int SetDevInstance(std::int32_t instance);
int GetDevInfo(char* version, std::int32_t* machine, std::int32_t* version_number);
int GetDevRTC(std::uint8_t* rtc);
int SetDevRTC(const std::uint8_t* rtc);
int GetFileNum(Arg unused, std::int32_t* count);
int GetFileInfo(Arg unused, std::int32_t first, std::uint8_t* buffer);
int PCFileCopyToDev(Arg a, const char* pc_path, const char* device_name, Arg d, Arg e);
int DevFileCopyToPC(Arg a, const char* device_name, const char* pc_path, Arg d, Arg e);
int FormatDevDisk(Arg a, Arg b, Arg c, Arg d);

// libruvo family (-17 when the library is missing).
int GetHtSN(std::int32_t a, std::int32_t b);
int HTTest(std::int32_t a, std::int32_t b);
int ExFGet(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero);
int ExFPut(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero);
// The text of a code of that family's interface.
std::string error_string(int code);

// Own entry points: 0 done, 1 no terminal, 2 link failure, 3 time-out, 4 other transfer
// failure, 999 other failure or wrong arguments.
int SendFileToHc(const char* list1, const char* list2, const char* mode);
int SendFileToPc(const char* device_list, const char* pc_list, const char* mode);
int GetHcNum(char* out);
int GetDateTime(char* date, char* time);
int SetDateTime(const char* date, const char* time);

} // namespace qm
