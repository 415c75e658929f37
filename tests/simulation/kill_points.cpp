// Named points at which a station's program ends as a kill would. The simulation starts a copy
// of this test program as a child station (tests/support/child_process) that runs one operation
// and sends itself SIGKILL when the operation reaches the point:
//   "writing": the first bytes of a file in txt/ go to disk (rows marked, nothing committed yet)
//   "rename":  a finished file is renamed or linked into txt/ (the database has committed its marks)
//   "statement:N": the N-th statement reaches the database (SQLite: the N-th row step), so a long
//              run ends between any two of its statements, its transaction open or committed
//   "page:N":  the N-th write into print/ (the PDF printer's folder): a batch print ends in the
//              middle of a page, of its file's list or of its lock
// The calls are caught by giving this program its own rename and write, which pass everything
// on to the C library unless a point is armed.
#include "tests/simulation/kill_points.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ravik::sim {

namespace {

std::atomic<int> armed{0}; // 0 none, 1 writing, 2 rename, 3 statement, 4 page
std::atomic<int> statementsLeft{0};
std::atomic<int> writesLeft{0};

bool inTxt(const char* path)
{
    return path && std::strstr(path, "/txt/") != nullptr;
}

// The path an open file descriptor names; empty when it names none.
std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return {};
    return std::string(target, size_t(n));
}

bool fdInTxt(int fd)
{
    const std::string target = pathOf(fd);
    return inTxt(target.c_str()) && target.find(".lock") == std::string::npos;
}

bool fdInPrint(int fd)
{
    return pathOf(fd).find("/print/") != std::string::npos;
}

[[noreturn]] void die()
{
    raise(SIGKILL);
    _exit(137);
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void armKillPoint(const QString& point)
{
    if (point.startsWith(QLatin1String("statement:"))) {
        statementsLeft = point.mid(10).toInt();
        armed = 3;
        return;
    }
    if (point.startsWith(QLatin1String("page:"))) {
        writesLeft = point.mid(5).toInt();
        armed = 4;
        return;
    }
    armed = point == QLatin1String("writing") ? 1 : point == QLatin1String("rename") ? 2 : 0;
}

void countStatement()
{
    if (armed.load(std::memory_order_relaxed) == 3 && statementsLeft.fetch_sub(1) <= 1)
        die();
}

} // namespace ravik::sim

using ravik::sim::armed;
using ravik::sim::countStatement;

extern "C" {

ssize_t write(int fd, const void* buf, size_t count)
{
    static auto real = ravik::sim::next<ssize_t (*)(int, const void*, size_t)>("write");
    const int point = armed.load(std::memory_order_relaxed);
    if (point == 1 && fd > 2 && ravik::sim::fdInTxt(fd))
        ravik::sim::die();
    if (point == 4 && fd > 2 && ravik::sim::fdInPrint(fd) && ravik::sim::writesLeft.fetch_sub(1) <= 1)
        ravik::sim::die();
    return real(fd, buf, count);
}

int rename(const char* from, const char* to)
{
    static auto real = ravik::sim::next<int (*)(const char*, const char*)>("rename");
    if (armed.load(std::memory_order_relaxed) == 2 && ravik::sim::inTxt(to))
        ravik::sim::die();
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static auto real = ravik::sim::next<int (*)(int, const char*, int, const char*)>("renameat");
    if (armed.load(std::memory_order_relaxed) == 2 && ravik::sim::inTxt(to))
        ravik::sim::die();
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
    static auto real = ravik::sim::next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (armed.load(std::memory_order_relaxed) == 2 && ravik::sim::inTxt(to))
        ravik::sim::die();
    return real(fromDir, from, toDir, to, flags);
}

// A finished temporary file without a name is put in place by linking it.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static auto real = ravik::sim::next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (armed.load(std::memory_order_relaxed) == 2 && ravik::sim::inTxt(to))
        ravik::sim::die();
    return real(fromDir, from, toDir, to, flags);
}

// The statements, as the SQL drivers hand them to their libraries.
int sqlite3_step(void* statement)
{
    static auto real = ravik::sim::next<int (*)(void*)>("sqlite3_step");
    countStatement();
    return real(statement);
}

int PQsendQuery(void* connection, const char* query)
{
    static auto real = ravik::sim::next<int (*)(void*, const char*)>("PQsendQuery");
    countStatement();
    return real(connection, query);
}

void* PQexec(void* connection, const char* query)
{
    static auto real = ravik::sim::next<void* (*)(void*, const char*)>("PQexec");
    countStatement();
    return real(connection, query);
}

} // extern "C"
