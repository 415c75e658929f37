// Files the library writes on the caller's disk: tables converted from text, tables and memory
// received from the terminal, and the file list.
#include "commands_fixture.h"

#include "handheld/core/device_commands.h"
#include "handheld/core/memory_transfer.h"
#include "handheld/core/table_commands.h"
#include "handheld/core/text_to_dbf.h"

#include <functional>
#include <set>

namespace qmtest {
namespace {

// The folder's files, the library's outcome log left out.
std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "QXERR.DAT")
            names.insert(e.path().filename().string());
    return names;
}

// Guards against a write through a fixed "<file>.part" name destroying a user's own file of
// that name: each file is written through a temporary of its own, which leaves nothing behind.
TEST_F(CommandTest, WritesLeaveAUsersOwnPartFileAlone)
{
    auto& sim = on_com(1);
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().files["t3"] = bytes("table bytes");
        sim.terminal().numbered[3] = "t3";
        sim.terminal().memory.assign(100, 0x5A);
    }
    ScopedCwd cwd(folder());
    spit("in.txt", "A:C 1\n\nx\n");
    const struct {
        const char* file;
        std::function<int()> run;
        int done;
    } cases[] = {
        {"out.dbf", [] { return qm::txttodbf("in.txt", "out.dbf", '|'); }, 1},
        {"up.dbf", [] { return qm::up_dbf("up.dbf", 3); }, 106},
        {"mem.bin", [] { return qm::ramup(0, 0, 100, "mem.bin"); }, 1},
        {"filetmp.tmp", [] { return qm::getlist(0); }, 1},
    };
    for (const auto& c : cases) {
        const std::string own = std::string(c.file) + ".part";
        spit(own, "the user's own file");
        auto before = files_in(folder());
        EXPECT_EQ(c.run(), c.done) << c.file;
        EXPECT_EQ(slurp(own), "the user's own file") << c.file;
        EXPECT_TRUE(exists(c.file)) << c.file;
        before.insert(c.file);
        EXPECT_EQ(files_in(folder()), before) << c.file;
    }
    EXPECT_EQ(slurp("up.dbf"), "table bytes");
    EXPECT_EQ(slurp("mem.bin"), std::string(100, 0x5A));
}

} // namespace
} // namespace qmtest
