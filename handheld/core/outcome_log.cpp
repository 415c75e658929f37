/*
 * Appends each logged result as a line to QXERR.DAT in the module's folder and keeps the code as
 * the calling thread's last result. The folder is worked out on first use unless
 * set_module_directory came earlier, and a clock set through set_log_clock replaces the local
 * time. One mutex guards both settings.
 */
#include "handheld/core/outcome_log.h"

#include "handheld/core/link_state.h"
#include "handheld/core/result_codes.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace qm {

namespace {
// Reached through a function: the library's load-time constructor asks for the folder before
// the globals of this file would have been constructed.
struct LogState {
    std::string module_dir;
    bool module_dir_set = false;
    std::function<std::tm()> log_clock;
};
LogState& state()
{
    static LogState s;
    return s;
}
// Can stay a plain global: std::mutex has a constexpr constructor, so it is ready before any
// load-time code runs.
std::mutex state_mutex;

// The folder of the file this code was loaded from (the library, or a test program
// that links the core statically); the current directory when that is unknown.
std::string discover_module_directory()
{
    std::string dir;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) && std::char_traits<char>::length(cwd) <= 200)
        dir = cwd;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&discover_module_directory), &info) && info.dli_fname
        && std::char_traits<char>::length(info.dli_fname) > 2) {
        std::string file = info.dli_fname;
        // /opt/qm/lib.so gives /opt/qm; a name without a slash keeps the current directory found
        // above.
        auto slash = file.find_last_of('/');
        if (slash != std::string::npos)
            dir = file.substr(0, slash);
    }
    return dir;
}

std::tm now_local()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
} // namespace

std::string module_directory()
{
    std::lock_guard lock(state_mutex);
    if (!state().module_dir_set) {
        state().module_dir = discover_module_directory();
        state().module_dir_set = true;
    }
    return state().module_dir;
}

void set_module_directory(const std::string& dir)
{
    std::lock_guard lock(state_mutex);
    state().module_dir = dir;
    // log_result adds its own slash, so /data// is stored as /data; a lone / is kept.
    while (state().module_dir.size() > 1 && state().module_dir.back() == '/')
        state().module_dir.pop_back();
    state().module_dir_set = true;
}

void set_log_clock(std::function<std::tm()> clock)
{
    std::lock_guard lock(state_mutex);
    state().log_clock = std::move(clock);
}

std::string log_line(const char* tag, int code, const std::tm& at)
{
    std::string text = result_text(code);
    // The first call only measures; the second fills the string. Numbers aren't padded, so five
    // past nine reads 9:5:0.
    int n = std::snprintf(nullptr, 0, "%s,%d,%s,%d:%d:%d,%d:%d:%d\n", tag ? tag : "", code, text.c_str(),
                          at.tm_hour, at.tm_min, at.tm_sec, at.tm_year + 1900, at.tm_mon + 1, at.tm_mday);
    std::string line(static_cast<size_t>(n), '\0');
    std::snprintf(line.data(), line.size() + 1, "%s,%d,%s,%d:%d:%d,%d:%d:%d\n", tag ? tag : "", code,
                  text.c_str(), at.tm_hour, at.tm_min, at.tm_sec, at.tm_year + 1900, at.tm_mon + 1, at.tm_mday);
    return line;
}

int log_result(const char* tag, int code)
{
    link_state().last_result = code;
    const ResultRow* row = find_result(code);
    std::tm at;
    {
        std::function<std::tm()> clock;
        {
            std::lock_guard lock(state_mutex);
            // Copied under the lock and called outside it, so a clock that itself uses this
            // module's locked functions doesn't block on the mutex.
            clock = state().log_clock;
        }
        at = clock ? clock() : now_local();
    }
    std::string line = log_line(tag, code, at);
    std::string path = module_directory() + "/QXERR.DAT";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    // A code missing from the result table is still logged, but returns 0.
    return row ? row->success : 0;
}

} // namespace qm
