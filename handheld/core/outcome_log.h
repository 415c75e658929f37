#pragma once
// The outcome log QXERR.DAT and the library's own folder.
#include <ctime>
#include <functional>
#include <string>

namespace qm {

// Folder of the library file, without a trailing "/"; QM5100.ini, QXERR.DAT and the
// index files live there. Set at load; tests point it at a temporary folder.
std::string module_directory();
void set_module_directory(const std::string& dir);

// Local time used for log lines (tests install a fixed one; empty restores the real clock).
void set_log_clock(std::function<std::tm()> clock);

// Records an outcome: stores the code as the thread's last result, appends
// "tag,code,text,h:m:s,y:m:d\n" to QXERR.DAT, returns the code's success flag.
int log_result(const char* tag, int code);
inline int log_result(const std::string& tag, int code) { return log_result(tag.c_str(), code); }

// The line log_result would write for a given time.
std::string log_line(const char* tag, int code, const std::tm& at);

} // namespace qm
