/*
 * Serves calls in the style of two other terminal libraries, either handing them on or carrying
 * them out on our own terminal, and adds list-driven file transfer and clock calls. The lib7410
 * calls ask the vendor's GetDevNum first and forward when it is above 0, while the libruvo calls
 * forward when no terminal of ours is found. Nothing here remembers that choice, so it is made
 * anew for each call. On our own path, results are reshaped into the codes that each group of
 * callers expects.
 */
#include "handheld/core/compat.h"

#include "handheld/core/device_commands.h"
#include "handheld/core/esc_exchange.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/memory_transfer.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/question.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/table_download.h"
#include "handheld/core/vendor_library.h"
#include "handheld/core/version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr int kMissing7410 = -9;
constexpr int kMissingRuvo = -17;

// ---- dispatch -----------------------------------------------------------------------

// The other vendor's terminal is there when its GetDevNum says above 0.
int vendor_dev_num()
{
    // The missing code is negative, so a caller testing for a result above 0 treats an absent
    // library like one without a terminal and goes on to our own.
    auto fn = vendor_function<std::int32_t (*)()>(kVendor7410, "GetDevNum");
    return fn ? fn() : kMissing7410;
}

// Fn is the full signature of the named function and must be spelled out by the caller. Nothing
// checks it against the library, so a wrong parameter type would break the call at run time.
template <class Fn, class... A>
int forward_7410(const char* name, A... args)
{
    auto fn = vendor_function<Fn>(kVendor7410, name);
    return fn ? fn(args...) : kMissing7410;
}

// No terminal of ours (hs_state 5 finds nothing): the call goes to libruvo.
bool ruvo_path()
{
    // Results other than kNoTerminal, failures included, keep the call on our own terminal.
    return hs_state(5) == kNoTerminal;
}

// Works like forward_7410; its missing code, -17, has a text of its own in error_string.
template <class Fn, class... A>
int forward_ruvo(const char* name, A... args)
{
    auto fn = vendor_function<Fn>(kVendorRuvo, name);
    return fn ? fn(args...) : kMissingRuvo;
}

// ---- helpers ------------------------------------------------------------------------

int two_digits(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Codes without a case become 4, which keeps a failed transfer apart from the 999 given for wrong
// arguments.
int transfer_scale(int code)
{
    switch (code) {
    case kOk: return 0;
    case kNoTerminal: return 1;
    case kComError: return 2;
    case kTimeOut: return 3;
    default: return 4;
    }
}

// Matches transfer_scale for 0 to 3, but 258 also counts as a link failure, and unlisted codes
// become 999 because a single command has no transfer to report with 4.
int command_scale(int code)
{
    switch (code) {
    case kOk: return 0;
    case kNoTerminal: return 1;
    case kComError:
    case 258: return 2;
    case kTimeOut: return 3;
    default: return 999;
    }
}

std::string lower(std::string s)
{
    // tolower is undefined for most negative values, and bytes of non-ASCII names can be negative
    // in a plain char, hence the step through unsigned char.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A list text with more than 3 characters, ";" appended unless it ends with one.
std::string list_part(const char* list)
{
    // A null list counts as empty. "a.c" is dropped, while "a.tx" becomes "a.tx;". The closing ";"
    // lets the send loops cut entry by entry and lets two lists be joined without merging their
    // neighbouring entries.
    std::string s = list ? list : "";
    if (s.size() <= 3)
        return {};
    if (s.back() != ';')
        s += ';';
    return s;
}

std::size_t last_separator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// The folder part of an entry when it has one of at least 2 characters, with its separator.
bool folder_part(const std::string& entry, std::string* folder)
{
    // On false the folder is left untouched, and the send loops rely on that to keep the folder of
    // an earlier entry.
    const std::size_t sep = last_separator(entry);
    if (sep == std::string::npos || sep < 2)
        return false;
    *folder = entry.substr(0, sep + 1);
    return true;
}

std::string name_part(const std::string& entry)
{
    std::string name = split_path(entry).name;
    trim_blanks(name);
    return name;
}

// Overwrite rule: "0" skips, "2" asks, anything else overwrites.
bool overwrite(const char* mode, const char* caption, const std::string& name)
{
    // A null mode becomes an empty text and so overwrites without asking.
    const std::string m = mode ? mode : "";
    if (m == "0")
        return false;
    if (m == "2")
        return ask_question(caption, ("是否要覆盖该文件: " + name).c_str());
    return true;
}

// The name sits at offset 4 of an entry of kListEntry bytes. strnlen stops at 20 because a name
// that fills its field has no terminating zero.
std::vector<std::string> listed_names(const std::uint8_t* entries, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(entries + std::size_t(i) * kListEntry + 4);
        names.emplace_back(name, strnlen(name, 20));
    }
    return names;
}

} // namespace

// ---- lib7410 family -----------------------------------------------------------------

int GetDevNum()
{
    // The other vendor's terminals come first. Otherwise ours counts as 1 once it gives a machine
    // number of at least 2 characters; failing that, the vendor's result goes back, which is -9
    // when its function could not be found.
    const int vendor = vendor_dev_num();
    if (vendor > 0)
        return vendor;
    char number[50] = {};
    if (getmno(0, number) == kOk && std::strlen(number) > 1)
        return 1;
    return vendor;
}

int SetDevInstance(std::int32_t instance)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(std::int32_t)>("SetDevInstance", instance);
    return 0;
}

// On our own path a failure gives -2, yet the outputs may be partly filled by then, because the
// version is written before the machine number is asked for. Use them only after a 0.
int GetDevInfo(char* version, std::int32_t* machine, std::int32_t* version_number)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(char*, std::int32_t*, std::int32_t*)>("GetDevInfo", version, machine,
                                                                                    version_number);
    if (!version || !machine || !version_number)
        return -2;
    *machine = 0;
    *version_number = 0;
    // Zero-filled, so the characters at 4 and 5 can be read even from a shorter text. The version
    // number is built from their character codes, not from digit values.
    char text[30] = {};
    if (get_ver(0, text, sizeof text) != kOk)
        return -2;
    // At most 8 bytes reach the caller's buffer: "V1.2" copies 5 with its terminating zero, while
    // a text of 8 or more characters fills all 8 and leaves no room for a terminator.
    const std::size_t n = std::strlen(text);
    std::memcpy(version, text, std::min<std::size_t>(n < 8 ? n + 1 : 8, 8));
    *version_number = static_cast<unsigned char>(text[4]) * 65536 + static_cast<unsigned char>(text[5]);
    char number[50] = {};
    if (getmno(0, number) != kOk)
        return -2;
    *machine = static_cast<std::int32_t>(std::strtol(number, nullptr, 8));
    return 0;
}

// Fills 8 bytes on success. When our clock cannot be read, they stay unchanged and the link's code
// is returned.
int GetDevRTC(std::uint8_t* rtc)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(std::uint8_t*)>("GetDevRTC", rtc);
    char date[9] = {}, time[9] = {};
    const int r = wGetDateTime(date, time, 0, 0);
    if (r != kOk)
        return r;
    rtc[0] = std::uint8_t(two_digits(date));
    rtc[1] = std::uint8_t(two_digits(date + 2));
    rtc[2] = std::uint8_t(two_digits(date + 4));
    rtc[3] = std::uint8_t(two_digits(date + 6));
    rtc[4] = 0;
    // Pairs of the time are 3 apart because a separator stands between them: "08:05:30" gives 8, 5
    // and 30.
    rtc[5] = std::uint8_t(two_digits(time));
    rtc[6] = std::uint8_t(two_digits(time + 3));
    rtc[7] = std::uint8_t(two_digits(time + 6));
    return 0;
}

int SetDevRTC(const std::uint8_t* rtc)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(const std::uint8_t*)>("SetDevRTC", rtc);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", rtc[0] + rtc[1] * 256, rtc[2], rtc[3]);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", rtc[5], rtc[6], rtc[7]);
    const int r = wSetDateTime(date, time, 0, 0);
    return r == kOk ? 0 : r;
}

int GetFileNum(Arg unused, std::int32_t* count)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(Arg, std::int32_t*)>("GetFileNum", unused, count);
    *count = 0;
    // Room for any reply length the terminal announces.
    std::uint8_t value[300] = {};
    const int r = getmachinfo(0, 2, value);
    if (r != kOk)
        return r;
    std::memcpy(count, value, 4);
    return 0;
}

// Returns a page of up to 16 records of 64 bytes, so buffer must hold 1024 bytes and a caller
// walks a longer list by raising first by 16. With 20 files, first = 16 gives four records and
// leaves the other twelve zero. A negative first counts as 0.
int GetFileInfo(Arg unused, std::int32_t first, std::uint8_t* buffer)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(Arg, std::int32_t, std::uint8_t*)>("GetFileInfo", unused, first, buffer);
    std::vector<std::uint8_t> entries(256 * kListEntry);
    std::int32_t count = 0;
    const int r = getlistbuf_into(entries.data(), &count, 256);
    if (r != kOk)
        return r;
    // Cleared only after the listing has succeeded, so a failure leaves the caller's buffer alone
    // and unused records read as zero.
    std::memset(buffer, 0, 1024);
    for (int i = std::max(first, 0), k = 0; i < count && k < 16; ++i, ++k) {
        const std::uint8_t* e = entries.data() + std::size_t(i) * kListEntry;
        std::uint8_t* rec = buffer + std::size_t(k) * 64;
        rec[0] = 0x55;
        rec[1] = 0xAA;
        std::memcpy(rec + 4, e + 4, strnlen(reinterpret_cast<const char*>(e + 4), 20));
        // Stores the 4 bytes in front of the name in reverse order: 00 00 12 34 becomes 34 12 00
        // 00.
        for (int b = 0; b < 4; ++b)
            rec[28 + b] = e[3 - b];
    }
    return 0;
}

int PCFileCopyToDev(Arg a, const char* pc_path, const char* device_name, Arg d, Arg e)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(Arg, const char*, const char*, Arg, Arg)>("PCFileCopyToDev", a, pc_path,
                                                                                       device_name, d, e);
    if (!pc_path || !device_name)
        return kInvalidData;
    namespace fs = std::filesystem;
    // The copy stays beside the PC file; only the terminal name's file-name part is used,
    // so the copy cannot land in another folder.
    const std::string dir = directory_of(pc_path);
    const std::string target = (dir.empty() ? std::string() : dir + "/") + split_path(device_name).name;
    // The error_code overloads keep file-system errors from being thrown out of this entry point.
    // When the target does not exist yet, equivalent returns false and the copy goes ahead.
    std::error_code ec;
    if (fs::exists(pc_path, ec)) {
        if (!fs::equivalent(pc_path, target, ec))
            fs::copy_file(pc_path, target, fs::copy_options::overwrite_existing, ec);
    } else {
        log_result("PCFileCopyToDev", 0);
    }
    const int r = downfile(0, target.c_str());
    log_result("wSend", r);
    return r == kOk ? 0 : r;
}

int DevFileCopyToPC(Arg a, const char* device_name, const char* pc_path, Arg d, Arg e)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(Arg, const char*, const char*, Arg, Arg)>("DevFileCopyToPC", a,
                                                                                       device_name, pc_path, d, e);
    if (!pc_path || !*pc_path)
        return 0;
    const int r = uploadtofile(0, device_name, pc_path, 0, 0, 4096, 0, 1);
    log_result("DevFileCopyToPC", r);
    return r == kOk ? 0 : r;
}

// Without the vendor's terminal this deletes the listed files one by one. The list, requested with
// room for 256 entries, is read before the first delete, so removals cannot disturb it. The first
// failure ends the run, with earlier files already deleted.
int FormatDevDisk(Arg a, Arg b, Arg c, Arg d)
{
    if (vendor_dev_num() > 0)
        return forward_7410<std::int32_t (*)(Arg, Arg, Arg, Arg)>("FormatDevDisk", a, b, c, d);
    std::vector<std::uint8_t> entries(256 * kListEntry);
    std::int32_t count = 0;
    int r = getlistbuf_into(entries.data(), &count, 256);
    if (r != kOk)
        return r;
    for (const auto& name : listed_names(entries.data(), count))
        if ((r = deletefile(0, name.c_str())) != kOk)
            return r;
    return 0;
}

// ---- libruvo family -----------------------------------------------------------------

int GetHtSN(std::int32_t a, std::int32_t b)
{
    if (ruvo_path())
        return forward_ruvo<std::int32_t (*)(std::int32_t, std::int32_t)>("GetHtSN", a, b);
    char number[kMachineNumberMax + 1] = {};
    if (getmno(0, number) != kOk)
        return 0;
    std::string text = number;
    trim_blanks(text);
    // A result of 0 can mean a failed read as well as a text that does not start with a number.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int HTTest(std::int32_t a, std::int32_t b)
{
    if (ruvo_path())
        return forward_ruvo<std::int32_t (*)(std::int32_t, std::int32_t)>("HTTest", a, b);
    // Getting here already means the terminal lookup did not answer kNoTerminal, and that is the
    // whole test.
    return 0;
}

using ExFn = std::int32_t (*)(const char*, const char*, std::int16_t, std::int32_t, std::int32_t);

int ExFGet(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero)
{
    if (ruvo_path())
        return forward_ruvo<ExFn>("ExFGet", pc_path, device_name, port, baud, zero);
    // port, baud and zero have no effect on our own path. Failures are folded into -13, which
    // error_string shows as "ERROR".
    return uptofile(0, device_name, pc_path) == kOk ? 0 : -13;
}

int ExFPut(const char* pc_path, const char* device_name, std::int16_t port, std::int32_t baud, std::int32_t zero)
{
    if (ruvo_path())
        return forward_ruvo<ExFn>("ExFPut", pc_path, device_name, port, baud, zero);
    return downfile(0, pc_path) == kOk ? 0 : -13;
}

std::string error_string(int code)
{
    // Indexed by the negated code, so the order of the texts is fixed: -13 picks texts[13].
    static const char* const texts[] = {"SUCCESS",
                                        "COMM TIMEOUT",
                                        "LINK ERROR",
                                        "PACKAGE LEN ERR",
                                        "COM NOT OPEN",
                                        "INVALID BAUD RATE",
                                        "COMM CANCEL",
                                        "EXTERNAL FILENAME NOT MATCHING",
                                        "EXTERNAL FILE NOT OPEN",
                                        "EXTERNAL FILE NOT INTACT",
                                        "EXTERNAL FILE OPEND",
                                        "INVALID FILENAME",
                                        "OPEN COM ERROR",
                                        "ERROR",
                                        "READ FILE ERROR",
                                        "WRITE FILE ERROR",
                                        "PLEASE INPUT THE FILENAME"};
    if (code <= 0 && code >= -16)
        return texts[-code];
    if (code == -17 || code == 17)
        return "LOCATE FAIL: Ruvo.dll(OLD pw17dll.dll)";
    // The comma is the full-width one, in GBK like the library's other texts.
    char buf[64];
    // The literal is split after \xAC because a hex escape takes in all hex digits that follow,
    // and the E of ERR would be read as one.
    std::snprintf(buf, sizeof buf, "ERROR NO DEFINE\xA3\xAC" "ERR CODE: %d", code);
    return buf;
}

// ---- own entry points -----------------------------------------------------------------

int SendFileToHc(const char* list1, const char* list2, const char* mode)
{
    // One missing list is accepted, since list_part turns null into an empty text.
    if (!list1 && !list2)
        return 999;
    std::vector<std::uint8_t> entries(std::size_t(kListFileEntries) * kListEntry);
    std::int32_t count = 0;
    const int listed = list_files_quiet(0, entries.data(), &count, kListFileEntries);
    if (listed != kOk)
        return listed == kNoTerminal ? 1 : 999;
    // Read once before the loop, so a file sent earlier in this call does not count as present for
    // a later entry with the same name.
    const std::vector<std::string> on_terminal = listed_names(entries.data(), count);

    // Starting folder for entries that name none. It lives outside the loop and carries over:
    // "/in/a.txt;b.txt" sends /in/a.txt and then /in/b.txt.
    std::string folder = module_directory() + "/";
    // Paths keep their case here (file names on this system are case-sensitive); names
    // are compared with the terminal's without regard to case.
    std::string rest = list_part(list1) + list_part(list2);
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        if (semi == std::string::npos)
            return 999;
        const std::string entry = rest.substr(0, semi);
        rest.erase(0, semi + 1);
        const std::string name = name_part(entry);
        folder_part(entry, &folder);
        const std::string path = folder + name;
        // Present only when a listed name is this name.
        const bool present = std::any_of(on_terminal.begin(), on_terminal.end(),
                                         [&](const std::string& n) { return lower(n) == lower(name); });
        if (present && !overwrite(mode, "Downfile", name))
            continue;
        const int r = downfile(0, path.c_str());
        // The first failed transfer ends the run; files sent before it are not taken back.
        if (r != kOk)
            return transfer_scale(r);
    }
    return 0;
}

int SendFileToPc(const char* device_list, const char* pc_list, const char* mode)
{
    if (!device_list)
        return 999;
    std::string folder = module_directory() + "/";
    // Terminal names are lower-cased, and so is a PC name derived from one below; names in the
    // target list keep their case.
    std::string names = lower(list_part(device_list));
    std::string targets = list_part(pc_list);
    while (!names.empty()) {
        const std::size_t semi = names.find(';');
        if (semi == std::string::npos)
            return 999;
        const std::string device_name = name_part(names.substr(0, semi));
        names.erase(0, semi + 1);
        std::string target;
        // Targets are used up in step with the names, before the overwrite check, so a skipped
        // file does not shift later pairs. Once they run out, files keep their terminal name in
        // the last folder used: "a.txt;b.txt" with "/out/x.txt" gives /out/x.txt and /out/b.txt.
        if (!targets.empty()) {
            const std::size_t t = targets.find(';');
            if (t == std::string::npos)
                return 999;
            std::string entry = targets.substr(0, t);
            targets.erase(0, t + 1);
            if (folder_part(entry, &folder))
                trim_blanks(entry);
            target = folder + name_part(entry);
        } else {
            target = folder + device_name;
        }
        if (file_exists(target) && !overwrite(mode, "Upfile", split_path(target).name))
            continue;
        const int r = uptofile(0, device_name.c_str(), target.c_str());
        if (r != kOk)
            return transfer_scale(r);
    }
    return 0;
}

int GetHcNum(char* out)
{
    if (!out)
        return 999;
    // getmno writes straight into the caller's buffer, which must have room for a full machine
    // number; GetHtSN reserves kMachineNumberMax + 1 bytes for the same call.
    return command_scale(getmno(0, out));
}

int GetDateTime(char* date, char* time)
{
    if (!date || !time)
        return 999;
    char d[9] = {}, t[9] = {};
    bool found = false;
    const int r = read_clock(d, t, &found);
    if (r == kOk) {
        // date needs 11 bytes and time 9, terminators included: "20240315" becomes "2024-03-15".
        // On failure neither is written.
        std::snprintf(date, 11, "%.4s-%.2s-%.2s", d, d + 4, d + 6);
        std::snprintf(time, 9, "%.8s", t);
    }
    return command_scale(r);
}

int SetDateTime(const char* date, const char* time)
{
    // The fixed offsets 5 and 8 below need all 10 characters of the date.
    if (!date || !time || strnlen(date, 10) < 10)
        return 999;
    char d[9];
    // Picks the digits by position and ignores the separators, so 2024-03-15 and 2024/03/15 both
    // give 20240315, which fills d exactly with its terminator.
    std::snprintf(d, sizeof d, "%.4s%.2s%.2s", date, date + 5, date + 8);
    bool found = false;
    return command_scale(set_clock(d, time, &found));
}

} // namespace qm
