// Exported entry points of other vendors' terminal libraries (lib7410, libruvo, libNOLV350)
// and the own file-list, machine-number and clock wrappers.
#include "handheld/core/compat.h"
#include "handheld/core/messaging.h"
#include "handheld/entry/qm5100_api.h"

#include <cstring>

using qm::Arg;

extern "C" {

// lib7410 family.
std::int32_t GetDevNum() { return qm::GetDevNum(); }
std::int32_t SetDevInstance(std::int32_t instance) { return qm::SetDevInstance(instance); }
std::int32_t GetDevInfo(char* version, std::int32_t* machine, std::int32_t* version_number)
{
    return qm::GetDevInfo(version, machine, version_number);
}
std::int32_t GetDevRTC(std::uint8_t* rtc) { return qm::GetDevRTC(rtc); }
std::int32_t SetDevRTC(const std::uint8_t* rtc) { return qm::SetDevRTC(rtc); }
// The first argument, although named unused, is still handed on, so the core call keeps the same
// argument positions as the exported one.
std::int32_t GetFileNum(Arg unused, std::int32_t* count) { return qm::GetFileNum(unused, count); }
std::int32_t GetFileInfo(Arg unused, std::int32_t first, std::uint8_t* buffer)
{
    return qm::GetFileInfo(unused, first, buffer);
}
// Source comes before destination: here the PC path, then the device name. DevFileCopyToPC has
// them the other way round, and since both are const char*, swapped arguments compile without a
// warning.
std::int32_t PCFileCopyToDev(Arg a, const char* pc_path, const char* device_name, Arg d, Arg e)
{
    return qm::PCFileCopyToDev(a, pc_path, device_name, d, e);
}
std::int32_t DevFileCopyToPC(Arg a, const char* device_name, const char* pc_path, Arg d, Arg e)
{
    return qm::DevFileCopyToPC(a, device_name, pc_path, d, e);
}
std::int32_t FormatDevDisk(Arg a, Arg b, Arg c, Arg d) { return qm::FormatDevDisk(a, b, c, d); }

// libruvo family.
std::int32_t GetHtSN(std::int32_t a, std::int32_t b) { return qm::GetHtSN(a, b); }
std::int32_t HTTest(std::int32_t a, std::int32_t b) { return qm::HTTest(a, b); }
std::int32_t ExFGet(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero)
{
    return qm::ExFGet(pc_path, device_name, port, baud, zero);
}
// The PC path stays first in both ExFGet and ExFPut, unlike PCFileCopyToDev and DevFileCopyToPC,
// where the two names change places.
std::int32_t ExFPut(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero)
{
    return qm::ExFPut(pc_path, device_name, port, baud, zero);
}
// The caller's buffer holds the longest text (40 bytes).
std::int32_t ErrorString(std::int32_t code, char* buffer)
{
    // A null buffer skips the lookup altogether, and the call still answers 0.
    if (buffer) {
        const std::string text = qm::error_string(code);
        // The extra byte carries the terminating zero: a text of 12 bytes copies 13. No capacity
        // is passed in, so a longer text in qm::error_string raises what callers must provide.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    // The result is 0 for every code, so it does not tell the caller whether the code had a text.
    return 0;
}

// Entry points of that family that have nothing to do here.
std::int32_t SetComMode(Arg, Arg, Arg, Arg) { return 0; }
// The parameters of these stubs are unnamed because nothing reads them. No state is kept either,
// so the order and number of calls make no difference to the answer.
std::int32_t PutPack(Arg, Arg, Arg) { return 0; }
std::int32_t CloseExFile(Arg) { return 0; }
std::int32_t GetPack(Arg) { return 0; }
std::int32_t OpenCommPort(Arg) { return 0; }
std::int32_t ReadExFile(Arg) { return 0; }
std::int32_t OpenExFile(Arg, Arg) { return 0; }
std::int32_t SendClientReq(Arg, Arg) { return 0; }
std::int32_t WriteExFile(Arg, Arg) { return 0; }
std::int32_t CloseCommPort() { return 0; }
std::int32_t GetRetry() { return 0; }

// Own wrappers.
std::int32_t SendFileToHc(std::int32_t, std::int32_t, const char* list1, const char* list2, const char* mode)
{
    // The two leading integers belong to the exported parameter list but stop here; the core
    // receives just the two lists and the mode.
    return qm::SendFileToHc(list1, list2, mode);
}
std::int32_t SendFileToPc(std::int32_t, std::int32_t, const char* device_list, const char* pc_list, const char* mode)
{
    return qm::SendFileToPc(device_list, pc_list, mode);
}
std::int32_t GetHcNum(std::int32_t, std::int32_t, char* out) { return qm::GetHcNum(out); }
std::int32_t GetDateTime(std::int32_t, std::int32_t, char* date, char* time) { return qm::GetDateTime(date, time); }
std::int32_t SetDateTime(std::int32_t, std::int32_t, const char* date, const char* time)
{
    return qm::SetDateTime(date, time);
}

// libNOLV350 messaging family.
std::int32_t cominit(std::int32_t a, std::int32_t b) { return qm::cominit(a, b); }
std::int32_t txtdbf(Arg a, Arg b, Arg c, Arg d, Arg e) { return qm::txtdbf(a, b, c, d, e); }
std::int32_t wSend(const char* a_table, const char* b_table, const char* mid, const char* message, const char* machine,
                   std::int32_t x, std::int32_t link, std::int32_t port, std::int16_t finish, std::int32_t y)
{
    // finish is 16 bits wide among 32-bit neighbours, so a program that imports this entry has to
    // declare it with that width.
    return qm::wSend(a_table, b_table, mid, message, machine, x, link, port, finish, y);
}
// There is no mid as in wSend, so message stands third instead of fourth; from message onward both
// take the same arguments in the same order.
std::int32_t wReceive(const char* a_table, const char* b_table, const char* message, const char* machine,
                      std::int32_t x, std::int32_t link, std::int32_t port, std::int16_t finish, std::int32_t y)
{
    return qm::wReceive(a_table, b_table, message, machine, x, link, port, finish, y);
}
// The capacity travels with the buffer here, whereas ErrorString relies on a size agreed
// beforehand.
std::int32_t LastErrorMsg(char* buffer, std::int32_t max_length, std::int32_t link, std::int32_t port)
{
    return qm::LastErrorMsg(buffer, max_length, link, port);
}
std::int32_t wRegister(std::int32_t link, std::int32_t port) { return qm::wRegister(link, port); }
std::int32_t wOnlineno(std::int32_t link, std::int32_t port, Arg c, Arg d) { return qm::wOnlineno(link, port, c, d); }
// Takes the arguments of wSend from mid onward, without the two table names in front.
std::int32_t wSendp(const char* mid, const char* message, const char* machine, std::int32_t x, std::int32_t link,
                    std::int32_t port, std::int16_t finish, std::int32_t y)
{
    return qm::wSendp(mid, message, machine, x, link, port, finish, y);
}
std::int32_t Rece_no(const char* path, std::int32_t link, std::int32_t port, std::int32_t x)
{
    return qm::Rece_no(path, link, port, x);
}
std::int32_t wCheck(Arg a, const char* path, Arg c, Arg d, Arg e, Arg f) { return qm::wCheck(a, path, c, d, e, f); }

}
