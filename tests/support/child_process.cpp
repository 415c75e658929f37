/*
 * Starts programs through POSIX calls and looks after their pipes and process ids. The constructor
 * joins two pipes to the child's standard input and output, readLine and closeInput work on the
 * test's ends, and waitFor or the destructor reaps the child. A pid_ of 0 means there is no child
 * to wait for or kill.
 */
#include "tests/support/child_process.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ravik::test {

std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

ChildProcess::ChildProcess(const char* program)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0)
        return;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    // The child must not keep the write end of its own input, or it would never see that input
    // end.
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    if (posix_spawn(&pid_, program, &fa, nullptr, argv, environ) != 0)
        pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    // While the test still held the child's ends, readLine could not reach the end of the output.
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    output_ = fdopen(fromChild[0], "r");
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    closeInput();
    if (output_)
        fclose(output_);
}

std::string ChildProcess::readLine()
{
    // A line longer than 255 characters comes back in pieces, one per call.
    char line[256] = {};
    if (!output_ || !fgets(line, sizeof line, output_))
        return {};
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

void ChildProcess::closeInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

bool ChildProcess::waitFor(int ms, int& status)
{
    // With ms 25 it looks at 0, 10, 20 and 30 and then gives up; with ms 0 it looks once.
    for (int waited = 0; pid_ > 0; waited += 10) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = 0; // reaped: nothing left to kill
            return true;
        }
        if (done < 0 || waited >= ms)
            return false;
        usleep(10000);
    }
    return false;
}

} // namespace ravik::test
