// The dBASE module: any file is opened or refused with its own error; every record and field of
// what opens can be read, and a field can be updated, without a standard-library exception.
#include "fuzz/driver_main.h"
#include "handheld/dbase/dbf_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using dbase::DbfTable;

namespace {
std::string path;
}

void fuzzSetUp(int&, char**)
{
    char name[] = "/tmp/fuzz_dbase_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        std::abort();
    ::close(fd);
    path = name;
    std::atexit([] { std::remove(path.c_str()); });
}

FuzzSeeds fuzzSeeds()
{
    char dir[] = "/tmp/fuzz_dbase_seed_XXXXXX";
    if (!::mkdtemp(dir))
        std::abort();
    const std::string seed = std::string(dir) + "/seed.dbf";
    {
        DbfTable t = DbfTable::create(seed, {{"TZH", 'C', 10, 0}, {"HM", 'C', 6, 0}, {"BYXD", 'N', 8, 1}}, {2026, 12, 17});
        t.append(t.newRecord().set("TZH", "1001").set("HM", "\xcb\xae\xb1\xed").setNumber("BYXD", 12.5), {2026, 12, 17});
        t.append(t.newRecord().set("TZH", "1002").setNumber("BYXD", -1), {2026, 12, 17});
    }
    std::FILE* f = std::fopen(seed.c_str(), "rb");
    std::string bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(char(c));
    std::fclose(f);
    std::remove(seed.c_str());
    ::rmdir(dir);
    return {{bytes}, {"\r", "\x1a", std::string(32, '\0'), "\xff\xff", "C", "N"}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        DbfTable t = DbfTable::open(path, true);
        const std::uint32_t n = std::min<std::uint32_t>(t.recordCount(), 64);
        for (std::uint32_t i = 0; i < n; ++i) {
            t.isDeleted(i);
            for (int k = 0; k < int(t.fields().size()); ++k)
                t.value(i, k);
        }
        if (n > 0 && !t.fields().empty()) {
            t.update(0, t.fields()[0].name, "\xcb\xae\xcb\xae\xcb\xae", {2026, 1, 1});
            t.updateNumber(n - 1, t.fields().back().name, 1e300, {2026, 1, 1});
            t.append(t.newRecord().set(t.fields()[0].name, "x"), {2026, 1, 1});
        }
    } catch (const dbase::DbfError&) {
    }
    return 0;
}
