// Unpacking of "j" blocks and the repair of an uploaded dBASE file's tail.
#include "handheld/core/esc_transfer.h"
#include "tests/support/byte_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using ravik::test::bytes;
using ravik::test::slurp;

// Returns the unpacked bytes trimmed to the length that unpack_runs reports, and passes its return
// value back through result, so a test can check the partial output of a failed call too.
std::string unpack(const std::string& packed, int capacity, int* result)
{
    std::string out(capacity, '\0');
    int len = -5;
    *result = qm::unpack_runs(int(packed.size()), reinterpret_cast<const std::uint8_t*>(packed.data()), &len,
                              reinterpret_cast<std::uint8_t*>(out.data()), capacity);
    // A negative length becomes 0 here, because resize takes an unsigned size and would turn -5
    // into an enormous one.
    out.resize(std::max(len, 0));
    return out;
}

// The low seven bits of a control byte give the count, with 0 meaning 128, and the high bit
// selects a literal copy over a repeat: 0x03 0x41 gives "AAA", 0x82 0x42 0x43 gives "BC". A run
// that does not fit is dropped whole, so the output keeps just the runs before it.
TEST(UnpackRuns, RunsCopiesAndTheirZeroCounts)
{
    struct Case {
        std::string packed;
        int capacity;
        int result;
        std::string out;
    } cases[] = {
        {bytes({0x03, 0x41, 0x82, 0x42, 0x43}), 4096, 5, "AAABC"},
        {bytes({0x00, 0x20}), 4096, 128, std::string(128, ' ')},
        {bytes({0x80}) + std::string(128, 'x'), 4096, 128, std::string(128, 'x')},
        {"", 4096, 0, ""},
        // More than the block holds: stops at the capacity and reports the failure.
        {bytes({0x05, 0x41, 0x00, 0x42}), 100, -1, "AAAAA"},
        {bytes({0x83, 1, 2, 3}), 2, -1, ""},
    };
    for (const Case& c : cases) {
        int result = 0;
        EXPECT_EQ(unpack(c.packed, c.capacity, &result), c.out);
        EXPECT_EQ(result, c.result);
    }
}

// A 97-byte header of one C 8 field (record length 9), the record count given.
std::string header(int records)
{
    // The count fills one byte, so it must stay below 256. Bytes 8-9 hold the header length, 12 +
    // 20 + 32 + 1 = 65, and bytes 10-11 the record length, both low byte first.
    std::string h = bytes({0x03, 126, 12, 17, records, 0, 0, 0, 65, 0, 9, 0});
    h += std::string(20, '\0');
    std::string d(32, '\0');
    d.replace(0, 1, "A");
    d[11] = 'C';
    d[16] = 8;
    return h + d + "\r";
}

std::string records(int n)
{
    std::string s;
    // The 9 bytes hold for one-digit indexes, so n may be at most 10.
    for (int i = 0; i < n; ++i) s += " record-" + std::to_string(i);  // 9 bytes: flag + 8
    return s;
}

// In the first case the implied end is 65 + 10 x 9 = 155, but the mark sits at 137, and (137 - 65)
// / 9 = 8 becomes the new count.
TEST(RepairDbfTail, CutsAfterTheMarkThatClosesWholeRecords)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("data.dbf").toStdString();
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    } cases[] = {
        {"header says 10, data hold 8 then filler past the implied end",
         header(10) + records(8) + "\x1A" + std::string(100, 'z'), header(8) + records(8) + "\x1A"},
        {"mark exactly at the implied end, garbage after it", header(3) + records(3) + "\x1A" + "junk",
         header(3) + records(3) + "\x1A"},
        {"file ends before the implied end", header(10) + records(8) + "\x1A", header(10) + records(8) + "\x1A"},
        {"a mark inside the first record gives no whole record",
         header(2) + " \x1A" "bcdefgh" + std::string(20, 'q'), header(2) + " \x1A" "bcdefgh" + std::string(20, 'q')},
        {"not a dBASE file", "hello world, not a table at all, longer than twelve", "hello world, not a table at all, longer than twelve"},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the content is on file
        // before the repair opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        qm::repair_dbf_tail(path.c_str());
        EXPECT_EQ(slurp(path), c.expected) << c.name;
    }
}

// A record length of 0 in the header must not be divided by.
TEST(RepairDbfTail, ZeroRecordLengthLeavesFileAlone)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("data.dbf").toStdString();
    std::string h = header(5);
    // The high byte at 11 is already 0, so this makes the whole length 0. The implied end is then
    // 65, and the 70-byte file runs past it with a mark inside.
    h[10] = 0;
    const std::string file = h + "xx\x1Ayy";
    std::ofstream(path, std::ios::binary) << file;
    qm::repair_dbf_tail(path.c_str());
    EXPECT_EQ(slurp(path), file);
}

}  // namespace
