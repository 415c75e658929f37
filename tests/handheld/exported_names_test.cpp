// The shared library exports only the published entry points, and qmcall can call them.
#include <gtest/gtest.h>
#include <csignal>

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& command)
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

// An exported helper or a stray C++ symbol could be bound by a caller instead of its own.
TEST(ExportedNames, OnlyPublishedEntryPointsAreExported)
{
    std::set<std::string> published;
    std::ifstream list(QM_SOURCE_DIR "/exported_names.txt");
    for (std::string name; std::getline(list, name);)
        if (!name.empty())
            published.insert(name);
    ASSERT_EQ(published.size(), 82u);

    std::istringstream nm(run("nm -D --defined-only '" QM_LIBRARY_PATH "'"));
    std::set<std::string> exported;
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string addr, type, name;
        fields >> addr >> type >> name;
        if (!name.empty())
            exported.insert(name);
    }
    ASSERT_FALSE(exported.empty());
    // Exactly the published entry points: none missing, none extra.
    EXPECT_EQ(exported, published);
}

// The entry points of the other vendors' family that have nothing to do answer 0, and the
// family's error texts come from their own table.
TEST(ExportedNames, NoOpEntryPointsAndErrorString)
{
    void* lib = dlopen(QM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Fn = std::int32_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);
    for (const char* name : {"SetComMode", "PutPack", "CloseExFile", "GetPack", "OpenCommPort", "ReadExFile",
                             "OpenExFile", "SendClientReq", "WriteExFile", "CloseCommPort", "GetRetry"}) {
        auto fn = reinterpret_cast<Fn>(dlsym(lib, name));
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(1, 2, 3, 4), 0) << name;
    }
    auto error_string = reinterpret_cast<std::int32_t (*)(std::int32_t, char*)>(dlsym(lib, "ErrorString"));
    ASSERT_NE(error_string, nullptr);
    char text[64] = {};
    error_string(-10, text);
    EXPECT_STREQ(text, "EXTERNAL FILE OPEND");
    error_string(5, text);
    EXPECT_STREQ(text, "ERROR NO DEFINE\xA3\xAC" "ERR CODE: 5");
}

// qmcall loads the library by path and prints the entry point's result.
TEST(ExportedNames, QmcallCallsAnEntryPoint)
{
    EXPECT_EQ(run("'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' get_errmsg 119"), "0\nCommunication Time Out\n0\n");
    EXPECT_EQ(run("QM5100_PORTS= QM5100_USB_SIM= '" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' closeport"), "0\n");
}

// The simulator program and qmcall together: the library found by path finds the
// simulated terminal through the port map and reads its version.
TEST(ExportedNames, QmcallAgainstQmsimProgram)
{
    int to_sim[2], from_sim[2];
    ASSERT_EQ(pipe(to_sim), 0);
    ASSERT_EQ(pipe(from_sim), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, to_sim[0], 0);
    posix_spawn_file_actions_adddup2(&fa, from_sim[1], 1);
    posix_spawn_file_actions_addclose(&fa, to_sim[1]);
    posix_spawn_file_actions_addclose(&fa, from_sim[0]);
    char prog[] = QM_QMSIM_PATH;
    char* argv[] = {prog, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, prog, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(to_sim[0]);
    close(from_sim[1]);
    FILE* out = fdopen(from_sim[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    std::string path = line;
    ASSERT_EQ(path.rfind("serial ", 0), 0u);
    path = path.substr(7, path.find_last_not_of("\n") - 6);
    std::string env = "QM5100_PORTS='3=" + path + "' QM5100_USB_SIM= ";
    EXPECT_EQ(run(env + "'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' get_ver 1"), "1\nQ5R15B\n");
    EXPECT_EQ(run(env + "'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' select_mach 3 HELLO"), "1\n");
    close(to_sim[1]);   // qmsim ends when its input closes
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(out);
    EXPECT_TRUE(WIFEXITED(status));
}

// Guards against qmsim ignoring SIGTERM while it waits on its input (the wait restarted after the
// signal): it ends, and ends normally, with its input still open.
TEST(ExportedNames, QmsimStopsOnSigterm)
{
    int to_sim[2], from_sim[2];
    ASSERT_EQ(pipe(to_sim), 0);
    ASSERT_EQ(pipe(from_sim), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, to_sim[0], 0);
    posix_spawn_file_actions_adddup2(&fa, from_sim[1], 1);
    posix_spawn_file_actions_addclose(&fa, to_sim[1]);
    posix_spawn_file_actions_addclose(&fa, from_sim[0]);
    char prog[] = QM_QMSIM_PATH;
    char* argv[] = {prog, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, prog, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(to_sim[0]);
    close(from_sim[1]);
    FILE* out = fdopen(from_sim[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr); // running and waiting on its input
    kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 500 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            usleep(10000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(to_sim[1]);
    fclose(out);
    EXPECT_EQ(done, pid) << "qmsim did not stop on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
