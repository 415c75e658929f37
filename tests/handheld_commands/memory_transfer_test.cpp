// Memory transfers and the machine number against the simulated terminal.
#include "commands_fixture.h"

#include "handheld/core/memory_transfer.h"

#include <cstring>

namespace qmtest {
namespace {

class MemoryTest : public CommandTest {
protected:
    // Terminal memory holding a recognisable pattern up to `size` bytes.
    void fill_memory(qmsim::Simulator& sim, std::size_t size)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().memory.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            sim.terminal().memory[i] = std::uint8_t(i * 13 + (i >> 8));
    }
    Bytes memory(qmsim::Simulator& sim, std::size_t from, std::size_t n)
    {
        std::lock_guard lock(sim.terminal().mutex());
        Bytes m = sim.terminal().memory;
        m.resize(std::max(m.size(), from + n));
        return Bytes(m.begin() + long(from), m.begin() + long(from + n));
    }
    void set_counter(qmsim::Simulator& sim, const char* name, int value)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().faults.counters[name] = value;
    }
    void set_version(qmsim::Simulator& sim, const std::string& v)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().version = v;
    }
    // A machine-number record at an address.
    void put_record(qmsim::Simulator& sim, std::size_t at, const std::string& label, const std::string& number)
    {
        std::lock_guard lock(sim.terminal().mutex());
        auto& m = sim.terminal().memory;
        m.resize(std::max(m.size(), at + 33), 0);
        Bytes rec = bytes({'T', 'X', 0xFF}) + bytes(label) + Bytes(10 - label.size(), ' ') + bytes(number) +
                    Bytes(20 - number.size(), 0);
        std::copy(rec.begin(), rec.end(), m.begin() + long(at));
    }
    std::string file(const std::string& name) const { return folder() + "/" + name; }
};

// Start and size go most significant byte first, each echoed; 5000 bytes are three blocks.
TEST_F(MemoryTest, SerialUploadsInBlocksAtTheTransferRate)
{
    auto& sim = on_com(1);
    fill_memory(sim, 0x20000);
    for (auto* up : {&qm::memup, &qm::ramup}) {
        sim.terminal().clear_records();
        EXPECT_EQ(up(0, 0x10000, 5000, file("mem.bin").c_str()), 1);
        EXPECT_EQ(bytes(slurp(file("mem.bin"))), memory(sim, 0x10000, 5000));
        const Bytes sent = to_terminal(sim);
        const std::uint8_t letter = up == &qm::memup ? ']' : '^';
        EXPECT_EQ(after(sent, bytes({0x1B, letter}), 8), bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x13, 0x88}));
        int accepted = 0;
        for (std::size_t i = 0; i + 1 < sent.size(); ++i)
            accepted += sent[i] == 0x02 && sent[i + 1] == 'O';
        EXPECT_EQ(accepted, 3);
        for (const auto& r : sim.terminal().serial_records())
            if (r.dir == qmsim::Dir::ToTerminal && r.byte == letter) {
                EXPECT_EQ(r.baud, 115200);
                break;
            }
        EXPECT_TRUE(eventually([&] { return sim.terminal().line_baud == 38400; }));
        EXPECT_EQ(qm::link_state().current_baud, 38400);
    }
}

// Three damaged blocks over one transfer are survived; the fourth ends it and leaves no file.
TEST_F(MemoryTest, UploadGivesUpAtTheFourthBadSum)
{
    auto& sim = on_com(1);
    fill_memory(sim, 0x3000);
    struct Case {
        int bad;
        int result;
    };
    for (auto c : {Case{3, 1}, Case{4, 205}}) {
        std::remove(file("mem.bin").c_str());
        set_counter(sim, "mem.bad_sum", c.bad);
        EXPECT_EQ(qm::ramup(0, 0, 0x3000, file("mem.bin").c_str()), c.result) << c.bad;
        EXPECT_EQ(exists(file("mem.bin")), c.result == 1);
        EXPECT_TRUE(eventually([&] { return sim.terminal().line_baud == 38400; }));
    }
    EXPECT_FALSE(temporary_left(file("mem.bin")));
}

TEST_F(MemoryTest, SerialDownloadResendsOnPAndStopsOnAnythingElse)
{
    auto& sim = on_com(1);
    Bytes data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7);
    spit(file("in.bin"), std::string(data.begin(), data.end()));
    set_counter(sim, "mem.resend", 2);
    EXPECT_EQ(qm::memdown(0, 0x100, 5000, file("in.bin").c_str()), 1);
    EXPECT_EQ(memory(sim, 0x100, 5000), data);
    // Whole blocks of 4096, and bytes past the file's end go as zeros.
    EXPECT_EQ(qm::ramdown(0, 0x4000, 6000, file("in.bin").c_str()), 1);
    EXPECT_EQ(memory(sim, 0x4000, 6000), data + Bytes(1000, 0));
    set_counter(sim, "mem.resend", 4);
    EXPECT_EQ(qm::ramdown(0, 0, 100, file("in.bin").c_str()), 205);
    set_counter(sim, "mem.resend", 0);
    set_counter(sim, "mem.bad_reply", 1);
    EXPECT_EQ(qm::memdown(0, 0, 100, file("in.bin").c_str()), 202);
    EXPECT_EQ(qm::memdown(0, 0, 100, file("missing.bin").c_str()), 203);
    EXPECT_TRUE(eventually([&] { return sim.terminal().line_baud == 38400; }));
}

TEST_F(MemoryTest, UsbTransfersAsAStream)
{
    auto& sim = on_usb();
    Bytes data(9000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 3 + 1);
    spit(file("in.bin"), std::string(data.begin(), data.end()));
    EXPECT_EQ(qm::ramdown(0, 0x10, 9000, file("in.bin").c_str()), 1);
    EXPECT_EQ(usb_after(sim, bytes("X")), bytes({0x10, 0, 0, 0, 0x28, 0x23, 0, 0}));
    EXPECT_EQ(memory(sim, 0x10, 9000), data);
    EXPECT_EQ(qm::memup(0, 0, 0, file("out.bin").c_str()), 1);
    EXPECT_EQ(bytes(slurp(file("out.bin"))), Bytes(16, 0) + data);
}

TEST_F(MemoryTest, NoTerminal)
{
    ScopedCwd cwd(folder());
    EXPECT_EQ(qm::memup(0, 0, 10, file("x").c_str()), 119);
    EXPECT_EQ(qm::ramdown(0, 0, 10, file("x").c_str()), 119);
    char number[21] = {};
    EXPECT_EQ(qm::getmno(0, number), 119);
    EXPECT_EQ(qm::getnumfile(0), 119);
    EXPECT_EQ(slurp(folder() + "/machno"), std::string(20, '\0'));
}

// The firmware family decides where the record is looked for; others ask the terminal.
TEST_F(MemoryTest, MachineNumberByFirmwareFamily)
{
    auto& sim = on_com(1);
    put_record(sim, 0x10000 + 100, "....MAC", "11111");
    put_record(sim, 0x10000 + 3000, "....MAC", "22222");
    put_record(sim, 0x60000 + 100, "....MAC", "33333");
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().machine_info[5] = bytes("SERIAL-NUMBER-LONGER-THAN-TWENTY");
    }
    struct Case {
        const char* version;
        const char* number;
    };
    ScopedCwd cwd(folder());
    for (auto c : {Case{"Q5R12", "11111"}, Case{"Q5R27", "33333"}, Case{"q5r15b", "11111"}, Case{"Q6R82", "SERIAL-NUMBER-LONGER"}}) {
        set_version(sim, c.version);
        char number[21];
        std::memset(number, 'z', sizeof number);
        EXPECT_EQ(qm::getmno(0, number), 1) << c.version;
        EXPECT_STREQ(number, c.number) << c.version;
        EXPECT_FALSE(exists(folder() + "/memory.qm"));
    }
    // Q5R15B reads 4096 bytes: a record beyond the first 2048 is found.
    put_record(sim, 0x10000 + 100, "....XYZ", "11111");
    set_version(sim, "Q5R15B");
    char number[21] = {};
    EXPECT_EQ(qm::getmno(0, number), 1);
    EXPECT_STREQ(number, "22222");
    EXPECT_EQ(qm::getnumfile(0), 1);
    EXPECT_EQ(slurp(folder() + "/machno"), std::string("22222") + std::string(15, '\0'));
}

TEST(MachineNumberRecord, FirstRecordLabelledMacCounts)
{
    struct Case {
        const char* name;
        Bytes memory;
        int result;
        const char* number;
    };
    auto record = [](const std::string& label, const std::string& number) {
        return bytes({'T', 'X', 0xFF}) + bytes(label) + Bytes(10 - label.size(), 0) + bytes(number) +
               Bytes(20 - number.size(), 0);
    };
    const Case cases[] = {
        {"lower-case label", Bytes(5, 1) + record("abcdmac", "12345"), 1, "12345"},
        {"other label skipped", record("abcdxyz", "1") + record("0000MAC", "777"), 1, "777"},
        {"number of twenty", record("....MAC", "12345678901234567890"), 1, "12345678901234567890"},
        {"no record", Bytes(100, 0), 101, ""},
        {"tag without a whole record", Bytes{'T', 'X', 0xFF, ' ', ' ', ' ', ' ', 'M', 'A', 'C'}, 101, ""},
    };
    for (const auto& c : cases) {
        char out[21] = {};
        EXPECT_EQ(qm::find_machine_number(c.memory.data(), c.memory.size(), out), c.result) << c.name;
        EXPECT_STREQ(out, c.number) << c.name;
    }
}

TEST_F(MemoryTest, MachineNumberOverUsbAndLegacy)
{
    auto& usb = on_usb();
    {
        std::lock_guard lock(usb.terminal().mutex());
        usb.terminal().machine_info[5] = bytes("U-0042");
    }
    char number[21] = {};
    EXPECT_EQ(qm::getmno(0, number), 1);
    EXPECT_STREQ(number, "U-0042");
    usb.stop();
    qm::set_usb_backend_override(qm::make_null_usb_backend());

    auto& legacy = on_com(1, qmsim::TerminalKind::Legacy);
    {
        Bytes status(172, 0);
        std::memcpy(status.data() + 72, "L-0007", 6);
        std::lock_guard lock(legacy.terminal().mutex());
        legacy.terminal().status_reply = status;
    }
    EXPECT_EQ(qm::getmno(0, number), 1);
    EXPECT_STREQ(number, "L-0007");
}

} // namespace
} // namespace qmtest
