// qmcall: loads libqm5100.so by path and calls one entry point, printing its result
// (and any text it returned). For checking the library against a real terminal.
//   qmcall <library> <entry point> [arguments...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

using I = std::int32_t;

int usage()
{
    std::fprintf(stderr,
                 "usage: qmcall <library> <entry> [args]\n"
                 "  get_errmsg CODE | openport PORT | closeport | select_mach PORT TEXT\n"
                 "  get_ver PORT | getverfile PORT | setqmenv NAME VALUE | getqmenv NAME\n"
                 "  downfile PORT FILE | downtofile PORT FILE NAME | upload PORT FILE [W1 W2 BLOCK PACK SPARE]\n"
                 "  uploadtofile PORT NAME FILE [W1 W2 BLOCK PACK SPARE] | uptofile PORT NAME FILE | upfile PORT FILE\n"
                 "  wGetDateTime LINK PORT | wSetDateTime DATE TIME LINK PORT | getmno PORT\n"
                 "  down_psd TEXT | down_prg FILE | down_psd_new PORT TEXT | deletefile PORT NAME\n"
                 "  down_dbf FILE N | up_dbf FILE N | bbug PORT FILE MODE | txttodbf TEXT TABLE SEP\n"
                 "  memup|ramup|memdown|ramdown PORT START SIZE FILE\n"
                 "  <entry> [INT...]   any entry point taking only integers\n");
    return 2;
}

// Base 0 takes decimal, 0x hex and leading-0 octal: 0x10 gives 16 and 010 gives 8. Text that
// starts with no number gives 0, with no error.
I num(const char* s)
{
    return static_cast<I>(std::strtol(s, nullptr, 0));
}

} // namespace

// Picks a function type by entry name, casts the looked-up address to it and prints the return
// value, then any output text on lines of its own. The exit status is 0 once the call returns,
// even if the result is an error code, so a script must read the printed number.
int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    // RTLD_NOW resolves the library's functions here, so a missing one is reported through dlerror
    // instead of ending the program in mid-call.
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    std::string entry = argv[2];
    void* sym = dlsym(lib, entry.c_str());
    if (!sym) {
        std::fprintf(stderr, "no entry point %s\n", entry.c_str());
        return 1;
    }
    char** a = argv + 3;
    int n = argc - 3;
    // A missing argument reads as the text "0": the number 0 where it is converted, but a
    // one-character string where text is passed on as is.
    auto arg = [&](int i) -> const char* { return i < n ? a[i] : "0"; };
    // Zeroed, so an entry point that writes no text prints an empty line.
    char text[512] = {};

    // dlsym gives an untyped address, so each cast below must match the library's real parameter
    // list; nothing checks it. A new entry point with a pointer parameter needs a branch of its
    // own.
    if (entry == "get_errmsg") {
        I completed = 0;
        I r = reinterpret_cast<I (*)(I, char*, I*)>(sym)(num(arg(0)), text, &completed);
        std::printf("%d\n%s\n%d\n", r, text, completed);
    } else if (entry == "select_mach") {
        std::printf("%d\n", reinterpret_cast<I (*)(I, const char*)>(sym)(num(arg(0)), arg(1)));
    } else if (entry == "get_ver") {
        I r = reinterpret_cast<I (*)(I, char*)>(sym)(num(arg(0)), text);
        std::printf("%d\n%s\n", r, text);
    } else if (entry == "wGetDateTime") {
        char time[32] = {};
        I r = reinterpret_cast<I (*)(char*, char*, I, I)>(sym)(text, time, num(arg(0)), num(arg(1)));
        std::printf("%d\n%s\n%s\n", r, text, time);
    } else if (entry == "wSetDateTime") {
        auto f = reinterpret_cast<I (*)(const char*, const char*, I, I)>(sym);
        std::printf("%d\n", f(arg(0), arg(1), num(arg(2)), num(arg(3))));
    } else if (entry == "getmno") {
        I r = reinterpret_cast<I (*)(I, char*)>(sym)(num(arg(0)), text);
        std::printf("%d\n%s\n", r, text);
    } else if (entry == "down_psd" || entry == "down_prg") {
        std::printf("%d\n", reinterpret_cast<I (*)(const char*)>(sym)(arg(0)));
    } else if (entry == "down_psd_new" || entry == "deletefile") {
        std::printf("%d\n", reinterpret_cast<I (*)(I, const char*)>(sym)(num(arg(0)), arg(1)));
    } else if (entry == "down_dbf" || entry == "up_dbf") {
        std::printf("%d\n", reinterpret_cast<I (*)(const char*, I)>(sym)(arg(0), num(arg(1))));
    } else if (entry == "bbug") {
        std::printf("%d\n", reinterpret_cast<I (*)(I, const char*, I)>(sym)(num(arg(0)), arg(1), num(arg(2))));
    } else if (entry == "txttodbf") {
        // SEP is read as a number: 0x2C passes 44, while a literal comma passes 0.
        std::printf("%d\n", reinterpret_cast<I (*)(const char*, const char*, I)>(sym)(arg(0), arg(1), num(arg(2))));
    } else if (entry == "memup" || entry == "ramup" || entry == "memdown" || entry == "ramdown") {
        auto f = reinterpret_cast<I (*)(I, std::uint32_t, std::uint32_t, const char*)>(sym);
        // Unsigned parsing keeps values such as 0x80000000, which num() would clamp where long has
        // 32 bits.
        std::printf("%d\n", f(num(arg(0)), std::uint32_t(std::strtoul(arg(1), nullptr, 0)),
                               std::uint32_t(std::strtoul(arg(2), nullptr, 0)), arg(3)));
    } else if (entry == "setqmenv") {
        std::printf("%d\n", reinterpret_cast<I (*)(const char*, const char*)>(sym)(arg(0), arg(1)));
    } else if (entry == "getqmenv") {
        I r = reinterpret_cast<I (*)(const char*, char*)>(sym)(arg(0), text);
        std::printf("%d\n%s\n", r, text);
    } else if (entry == "downfile" || entry == "upfile") {
        std::printf("%d\n", reinterpret_cast<I (*)(I, const char*)>(sym)(num(arg(0)), arg(1)));
    } else if (entry == "downtofile" || entry == "uptofile") {
        std::printf("%d\n", reinterpret_cast<I (*)(I, const char*, const char*)>(sym)(num(arg(0)), arg(1), arg(2)));
    } else if (entry == "upload") {
        auto f = reinterpret_cast<I (*)(I, const char*, I, I, I, I, I)>(sym);
        // BLOCK and SPARE default to nonzero values, so they test n themselves; W1, W2 and PACK
        // fall to 0 through arg(). With just PORT and FILE, n is 2 and the call ends in 0, 0,
        // 4096, 0, 1.
        I block = n > 4 ? num(arg(4)) : 4096;
        I spare = n > 6 ? num(arg(6)) : 1;
        std::printf("%d\n", f(num(arg(0)), arg(1), num(arg(2)), num(arg(3)), block, num(arg(5)), spare));
    } else if (entry == "uploadtofile") {
        auto f = reinterpret_cast<I (*)(I, const char*, const char*, I, I, I, I, I)>(sym);
        // NAME moves the optional arguments one place on from upload: BLOCK is index 5 and SPARE
        // index 7.
        I block = n > 5 ? num(arg(5)) : 4096;
        I spare = n > 7 ? num(arg(7)) : 1;
        std::printf("%d\n", f(num(arg(0)), arg(1), arg(2), num(arg(3)), num(arg(4)), block, num(arg(6)), spare));
    } else {
        // Entry points of integer arguments only (up to four).
        auto f = reinterpret_cast<I (*)(I, I, I, I)>(sym);
        // Four values are passed whatever the entry point takes: "openport 1" calls f(1, 0, 0, 0).
        // This relies on a calling convention in which the callee can ignore extra integer
        // arguments.
        std::printf("%d\n", f(num(arg(0)), num(arg(1)), num(arg(2)), num(arg(3))));
    }
    return 0;
}
