#pragma once
// Programs the tests start: a shell command whose output is wanted, and a program kept running
// beside the test with its standard input and output on pipes.
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace ravik::test {

// Runs a shell command and answers what it wrote to its standard output.
std::string runCommand(const std::string& command);

// A child program reading from and writing to the test. A child still running when this goes
// is killed, so a failed test leaves none behind.
class ChildProcess {
public:
    explicit ChildProcess(const char* program);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next line of its output without the line end; empty at its end.
    std::string readLine();
    void closeInput();
    // Waits up to `ms` for it to end; true when it ended, with its wait status in `status`.
    bool waitFor(int ms, int& status);

private:
    pid_t pid_ = 0;
    int input_ = -1;
    FILE* output_ = nullptr;
};

} // namespace ravik::test
