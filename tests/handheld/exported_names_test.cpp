// The shared library exports only the published entry points, and qmcall can call them.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using ravik::test::ChildProcess;
using ravik::test::runCommand;

// An exported helper or a stray C++ symbol could be bound by a caller instead of its own.
TEST(ExportedNames, OnlyPublishedEntryPointsAreExported)
{
    std::set<std::string> published;
    std::ifstream list(QM_SOURCE_DIR "/exported_names.txt");
    for (std::string name; std::getline(list, name);)
        if (!name.empty())
            published.insert(name);
    ASSERT_EQ(published.size(), 82u);

    std::istringstream nm(runCommand("nm -D --defined-only '" QM_LIBRARY_PATH "'"));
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
    EXPECT_EQ(runCommand("'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' get_errmsg 119"), "0\nCommunication Time Out\n0\n");
    EXPECT_EQ(runCommand("QM5100_PORTS= QM5100_USB_SIM= '" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' closeport"), "0\n");
}

// The simulator program and qmcall together: the library found by path finds the
// simulated terminal through the port map and reads its version.
TEST(ExportedNames, QmcallAgainstQmsimProgram)
{
    ChildProcess qmsim(QM_QMSIM_PATH);
    ASSERT_TRUE(qmsim.started());
    std::string path = qmsim.readLine();
    ASSERT_EQ(path.rfind("serial ", 0), 0u);
    path = path.substr(7);
    std::string env = "QM5100_PORTS='3=" + path + "' QM5100_USB_SIM= ";
    EXPECT_EQ(runCommand(env + "'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' get_ver 1"), "1\nQ5R15B\n");
    EXPECT_EQ(runCommand(env + "'" QM_QMCALL_PATH "' '" QM_LIBRARY_PATH "' select_mach 3 HELLO"), "1\n");
    qmsim.closeInput(); // qmsim ends when its input closes
    int status = 0;
    ASSERT_TRUE(qmsim.waitFor(10000, status));
    EXPECT_TRUE(WIFEXITED(status));
}

// Guards against qmsim ignoring SIGTERM while it waits on its input (the wait restarted after the
// signal): it ends, and ends normally, with its input still open.
TEST(ExportedNames, QmsimStopsOnSigterm)
{
    ChildProcess qmsim(QM_QMSIM_PATH);
    ASSERT_TRUE(qmsim.started());
    ASSERT_FALSE(qmsim.readLine().empty()); // running and waiting on its input
    kill(qmsim.pid(), SIGTERM);
    int status = 0;
    ASSERT_TRUE(qmsim.waitFor(5000, status)) << "qmsim did not stop on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
