/*
 * Answers the messaging calls with our own terminal or passes them on to libNOLV350. Apart from
 * cominit, which only logs, and txtdbf, which goes straight to the library, the entry points first
 * ask dispatch_kind whose terminal is there. On our own side the files move through downfile,
 * uploadtofile and getmno, and log_result records the outcomes. It also sets the thread's
 * last_result, from which LastErrorMsg takes its text.
 */
#include "handheld/core/messaging.h"

#include "handheld/core/device_commands.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/link_state.h"
#include "handheld/core/memory_transfer.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/table_download.h"
#include "handheld/core/vendor_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdarg>
#include <cstring>

namespace qm {

namespace {

constexpr int kOwn = 1;
constexpr int kNolv350 = 2;

// 1: our terminal (or none at all), 2: libNOLV350's terminal.
int dispatch_kind(std::int32_t link, std::int32_t port)
{
    // Our own terminal has priority; the library is asked only when this finds none.
    if (hs_state(5) != kNoTerminal)
        return kOwn;
    // Registering is the probe, so the library's wRegister runs on every dispatch that gets this
    // far. If the function can't be found, or returns anything but 0, the call is treated as ours.
    auto reg = vendor_function<std::int32_t (*)(std::int32_t, std::int32_t)>(kVendorNolv350, "wRegister");
    return reg && reg(link, port) == 0 ? kNolv350 : kOwn;
}

template <class Fn, class... A>
int forward(const char* name, A... args)
{
    // Fn has to match the library's real signature, since the call goes through a bare pointer and
    // nothing checks it. A function that isn't found gives 0.
    auto fn = vendor_function<Fn>(kVendorNolv350, name);
    return fn ? fn(args...) : 0;
}

// A null pointer and an empty string both mean that the caller left this file out.
bool given(const char* path)
{
    return path && *path;
}

// Gives the %s fields of the log line a valid string when an argument is null.
const char* text(const char* s)
{
    return s ? s : "";
}

// Only modes 1 and 2 make the closing hs_state call; other values leave the terminal as it is.
void finish(std::int16_t mode)
{
    if (mode == 1 || mode == 2)
        hs_state(0);
}

// A log tag built in 255 bytes: cut, never overrun.
void log_formatted(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_formatted(int kind, const char* format, ...)
{
    char line[255];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The kind is logged as the result code, so last_result holds 1 or 2 until a later result
    // replaces it.
    log_result(line, kind);
}

} // namespace

int cominit(std::int32_t, std::int32_t)
{
    log_result("cominit", 0);
    return 0;
}

int txtdbf(MsgArg a, MsgArg b, MsgArg c, MsgArg d, MsgArg e)
{
    log_result("txtdbf", 0);
    return forward<std::int32_t (*)(MsgArg, MsgArg, MsgArg, MsgArg, MsgArg)>("txtdbf", a, b, c, d, e);
}

// x, link and y matter only to the library; our own side uses the paths, the port and finish_mode.
int wSend(const char* a_table, const char* b_table, const char* mid, const char* message, const char* machine,
          std::int32_t x, std::int32_t link, std::int32_t port, std::int16_t finish_mode, std::int32_t y)
{
    const int kind = dispatch_kind(link, port);
    log_formatted(kind, "%s: Adbf-%s,Bdbf-%s,Mid-%s,Mess-%s,MacNO-%s;Mac_Type:%d", "wSend", text(a_table), text(b_table),
                  text(mid), text(message), text(machine), kind);
    if (kind == kNolv350)
        return forward<std::int32_t (*)(const char*, const char*, const char*, const char*, const char*, std::int32_t,
                                        std::int32_t, std::int32_t, std::int16_t, std::int32_t)>(
            "wSend", a_table, b_table, mid, message, machine, x, link, port, finish_mode, y);
    // Sends the given files in argument order. A failure is logged and the next file still goes,
    // and the return stays 0, unlike wReceive, which stops at its first failure.
    for (const char* path : {a_table, b_table, mid, message})
        if (given(path))
            log_result("wsend", downfile(port & 0xFFFF, path));
    finish(finish_mode);
    return 0;
}

int wReceive(const char* a_table, const char* b_table, const char* message, const char* machine, std::int32_t x,
             std::int32_t link, std::int32_t port, std::int16_t finish_mode, std::int32_t y)
{
    const int kind = dispatch_kind(link, port);
    log_formatted(kind, "%s: Adbf-%s,Bdbf-%s,Mess-%s,MacNO-%s;Mac_Type:%d", "wReceive", text(a_table), text(b_table),
                  text(message), text(machine), kind);
    if (kind == kNolv350)
        return forward<std::int32_t (*)(const char*, const char*, const char*, const char*, std::int32_t, std::int32_t,
                                        std::int32_t, std::int16_t, std::int32_t)>(
            "wReceive", a_table, b_table, message, machine, x, link, port, finish_mode, y);
    const struct {
        const char* path;
        const char* tag;
    } uploads[] = {{a_table, "wreceiveA"}, {b_table, "wreceiveB"}, {message, "wreceiveM"}};
    for (const auto& u : uploads) {
        if (!given(u.path))
            continue;
        // The terminal's file name is taken from the name part of the local path. Only the low 16
        // bits of port are used, so 0x10003 means port 3.
        const int r = uploadtofile(port & 0xFFFF, split_path(u.path).name.c_str(), u.path, 0, 0, 4096, 0, 1);
        log_result(u.tag, r);
        // Leaves before finish, so the closing hs_state call is made only after all the given
        // files have arrived.
        if (r != kOk)
            return r;
    }
    finish(finish_mode);
    return 0;
}

int LastErrorMsg(char* buffer, std::int32_t max_length, std::int32_t link, std::int32_t port)
{
    if (dispatch_kind(link, port) == kNolv350)
        return forward<std::int32_t (*)(char*, std::int32_t, std::int32_t, std::int32_t)>("LastErrorMsg", buffer,
                                                                                           max_length, link, port);
    char message[100] = {};
    get_errmsg(link_state().last_result, message, nullptr);
    // Copies the text without a terminating zero, at most max_length bytes: a 30-character message
    // with a limit of 20 gives its first 20.
    if (buffer && max_length > 0)
        std::memcpy(buffer, message, std::min<std::size_t>(std::strlen(message), std::size_t(max_length)));
    return 0;
}

int wRegister(std::int32_t link, std::int32_t port)
{
    if (dispatch_kind(link, port) == kNolv350) {
        // Looked up here and not through forward, so that a missing function gives -13 instead of
        // 0. dispatch_kind has already registered once; this second call fetches the result for
        // the caller.
        auto fn = vendor_function<std::int32_t (*)(std::int32_t, std::int32_t)>(kVendorNolv350, "wRegister");
        return fn ? fn(link, port) : -13;
    }
    log_result("wregister", 0);
    return 0;
}

int wOnlineno(std::int32_t link, std::int32_t port, MsgArg c, MsgArg d)
{
    if (dispatch_kind(link, port) == kNolv350)
        return forward<std::int32_t (*)(std::int32_t, std::int32_t, MsgArg, MsgArg)>("wOnlineno", link, port, c, d);
    log_result("wonlineno", 0);
    return 0;
}

int wSendp(const char* mid, const char* message, const char* machine, std::int32_t x, std::int32_t link,
           std::int32_t port, std::int16_t finish_mode, std::int32_t y)
{
    const int kind = dispatch_kind(link, port);
    log_formatted(kind, "%s: Mid-%s,Mess-%s,MacNO-%s;Mac_Type:%d", "wSendp", text(mid), text(message), text(machine),
                  kind);
    if (kind == kNolv350)
        return forward<std::int32_t (*)(const char*, const char*, const char*, std::int32_t, std::int32_t,
                                        std::int32_t, std::int16_t, std::int32_t)>("wSendp", mid, message, machine, x,
                                                                                    link, port, finish_mode, y);
    // Three outcomes on our own side: the port number when no mid file is given, 1 when it was
    // sent, and 0 when it failed, which also skips finish.
    int result = port;
    if (given(mid)) {
        const int r = downfile(port & 0xFFFF, mid);
        log_result("wsendp", r);
        // A code without a row in the result table counts as a failure too.
        if (!find_result(r) || !find_result(r)->success)
            return 0;
        result = 1;
    }
    finish(finish_mode);
    return result;
}

int Rece_no(const char* path, std::int32_t link, std::int32_t port, std::int32_t x)
{
    if (dispatch_kind(link, port) == kNolv350)
        return forward<std::int32_t (*)(const char*, std::int32_t, std::int32_t, std::int32_t)>("Rece_no", path, link,
                                                                                                 port, x);
    char number[kMachineNumberMax + 1] = {};
    const int r = getmno(port & 0xFFFF, number);
    log_result("rece_no", r);
    // The file is written only when a number was read, and without padding, while getnumfile
    // always writes 20 bytes. The return is 0 either way, so the outcome shows only in the log.
    if (r == kOk && path) {
        if (std::FILE* f = std::fopen(path, "wb")) {
            std::fwrite(number, 1, std::strlen(number), f);
            std::fclose(f);
        }
    }
    return 0;
}

int wCheck(MsgArg a, const char* path, MsgArg c, MsgArg d, MsgArg e, MsgArg f)
{
    // The call has no link or port arguments, so the probe uses the fixed pair 0 and 1.
    if (dispatch_kind(0, 1) == kNolv350)
        return forward<std::int32_t (*)(MsgArg, const char*, MsgArg, MsgArg, MsgArg, MsgArg)>("wCheck", a, path, c, d,
                                                                                                e, f);
    if (path) {
        if (std::FILE* out = std::fopen(path, "wb")) {
            std::fwrite("Unknown", 1, 7, out);
            std::fclose(out);
        }
    }
    return 0;
}

} // namespace qm
