// The legacy protocol: packets, commands with their data phases, listing, environment values.
#include "link_fixture.h"

#include "handheld/core/legacy_commands.h"
#include "handheld/core/legacy_link.h"

#include <ctime>
#include <fstream>
#include <iterator>

namespace qmtest {
namespace {

class LegacyTest : public LinkTest {};

struct Packet {
    std::uint8_t kind;
    int length;
    int sequence;
    Bytes head;      // the first six bytes
    Bytes payload;
};

// Cuts what the library sent at 115200 baud without parity into legacy packets.
std::vector<Packet> packets_to_terminal(qmsim::Simulator& sim)
{
    Bytes s;
    for (const auto& r : sim.terminal().serial_records())
        if (r.dir == qmsim::Dir::ToTerminal && r.baud == 115200 && !r.even_parity)
            s.push_back(r.byte);
    std::vector<Packet> out;
    size_t i = 0;
    while (i + 7 <= s.size() && s[i] == 0x67) {
        Packet p;
        p.kind = s[i + 2];
        p.length = s[i + 3] | (s[i + 4] << 8);
        p.sequence = s[i + 5];
        p.head.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + 6));
        p.payload.assign(s.begin() + static_cast<long>(i + 7), s.begin() + static_cast<long>(std::min(s.size(), i + 7 + static_cast<size_t>(p.length))));
        out.push_back(p);
        i += 7 + static_cast<size_t>(p.length);
    }
    return out;
}

Bytes pattern_bytes(int n)
{
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// Check word: S is the sum of each chunk's first four bytes; the word is -S-2.
TEST(LegacyCheckWord, FromTheChunkSums)
{
    std::uint8_t a[1024] = {1, 2, 3, 4}, b[1024] = {5, 6, 7, 8}, c[452] = {9, 10, 11, 12};
    std::uint32_t s = qm::legacy_chunk_sum(a, 1024) + qm::legacy_chunk_sum(b, 1024) + qm::legacy_chunk_sum(c, 452);
    EXPECT_EQ(s, 78u);
    EXPECT_EQ(qm::legacy_check_word(s), 0xFFB0);
    EXPECT_EQ(qm::legacy_check_word(0), 0xFFFE);
    std::uint8_t two[2] = {200, 100};
    EXPECT_EQ(qm::legacy_chunk_sum(two, 2), 300u);
}

// Listing dates and times are taken as they stand.
TEST(LegacyFileTime, DateAndTimeWords)
{
    std::tm tm{};
    tm.tm_year = 113;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 35;
    tm.tm_sec = 12;
    std::uint64_t expected = (static_cast<std::uint64_t>(timegm(&tm)) + 11644473600ull) * 10000000ull;
    EXPECT_EQ(qm::legacy_file_time(0x1A65, 0x9478), expected);
}

// A 600-byte file goes out as packets of 256, 256 and 88 bytes numbered 1, 2, 3.
TEST_F(LegacyTest, SerialSendCutsIntoNumberedPackets)
{
    auto& sim = on_com(2, qmsim::TerminalKind::Legacy);
    Bytes data = pattern_bytes(600);
    std::string path = folder() + "/six.dat";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 600);
    qm::link_state().progress_mode = 0;
    std::ofstream(folder() + "/QM5100.ini") << "[ProgressBar]\nAutoShow=0\n";
    EXPECT_EQ(qm::legacy_put_file(path.c_str(), nullptr), 0);
    // The terminal stores the file once it has the library's last acknowledgement.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(sim.terminal().mutex());
        auto it = sim.terminal().files.find("six.dat");
        return it != sim.terminal().files.end() && it->second == data;
    }));

    std::vector<Packet> data_packets;
    for (const auto& p : packets_to_terminal(sim))
        if (p.kind == 0 && (p.length == 256 || p.length == 88))
            data_packets.push_back(p);
    ASSERT_EQ(data_packets.size(), 3u);
    EXPECT_EQ(data_packets[0].head, (Bytes{0x67, 0x00, 0x00, 0x00, 0x01, 0x01}));
    EXPECT_EQ(data_packets[1].head, (Bytes{0x67, 0x00, 0x00, 0x00, 0x01, 0x02}));
    EXPECT_EQ(data_packets[2].head, (Bytes{0x67, 0x00, 0x00, 0x58, 0x00, 0x03}));
    Bytes joined;
    for (const auto& p : data_packets)
        joined.insert(joined.end(), p.payload.begin(), p.payload.end());
    EXPECT_EQ(joined, data);

    // The command and the header: "put" CR LF, then name, zeros, size big-endian.
    auto all = packets_to_terminal(sim);
    bool saw_put = false, saw_header = false;
    for (const auto& p : all) {
        if (p.payload == Bytes{'p', 'u', 't', '\r', '\n'})
            saw_put = true;
        if (p.length == 28) {
            Bytes expected(28, 0);
            std::string name = "six.dat";
            std::copy(name.begin(), name.end(), expected.begin());
            expected[26] = 0x02;
            expected[27] = 0x58;
            EXPECT_EQ(p.payload, expected);
            saw_header = true;
        }
    }
    EXPECT_TRUE(saw_put);
    EXPECT_TRUE(saw_header);
}

// The file comes back whole over serial and over USB; a missing one is refused with 5.
TEST_F(LegacyTest, GetFileOverSerialAndUsb)
{
    auto& serial = on_com(3, qmsim::TerminalKind::Legacy);
    Bytes data = pattern_bytes(2500);
    serial.terminal().files["data.dbf"] = data;
    std::ofstream(folder() + "/QM5100.ini") << "[ProgressBar]\nAutoShow=0\n";
    std::string local = folder() + "/back.dbf";
    EXPECT_EQ(qm::legacy_get_file("data.dbf", local.c_str()), 0);
    std::ifstream in(local, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), data);
    EXPECT_EQ(serial.terminal().commands.back(), "get data.dbf ");

    EXPECT_EQ(qm::legacy_get_file("nothing.dbf", (folder() + "/n.dbf").c_str()), 5);
    EXPECT_FALSE(std::ifstream(folder() + "/n.dbf").good());
    EXPECT_EQ(qm::legacy_get_file("ab", nullptr), 115);

    auto& usb = on_usb(qmsim::TerminalKind::Legacy);
    usb.terminal().files["u.txt"] = pattern_bytes(1500);
    std::string local2 = folder() + "/u.txt";
    EXPECT_EQ(qm::legacy_get_file("u.txt", local2.c_str()), 0);
    std::ifstream in2(local2, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in2), {}), pattern_bytes(1500));
}

// A listing of 96 bytes is three records; 100 bytes is refused with 262 and no records.
TEST_F(LegacyTest, ListingSizeDecidesTheRecords)
{
    auto& sim = on_usb(qmsim::TerminalKind::Legacy);
    sim.terminal().files["a.dbf"] = Bytes(10, 1);
    sim.terminal().files["b.dbf"] = Bytes(300, 2);
    sim.terminal().files["c.txt"] = Bytes(70000, 3);
    qm::LegacyFileInfo records[8];
    int count = -1;
    EXPECT_EQ(qm::legacy_list_files(records, 8, nullptr, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(records[0].name, "a.dbf");
    EXPECT_EQ(records[1].size, 300u);
    EXPECT_EQ(records[2].size, 70000u);
    EXPECT_EQ(sim.terminal().commands.back(), "ls *.*");
    // The third entry as it travelled: name at 2, time 0x9478 and date 0x1A65 low byte
    // first, size 70000 little-endian at 28.
    Bytes third(32, 0);
    const std::string name = "c.txt";
    std::copy(name.begin(), name.end(), third.begin() + 2);
    third[22] = 0x78;
    third[23] = 0x94;
    third[24] = 0x65;
    third[25] = 0x1A;
    third[28] = 0x70;
    third[29] = 0x11;
    third[30] = 0x01;
    bool seen = false;
    for (const auto& r : sim.terminal().usb_records())
        if (r.dir == qmsim::Dir::FromTerminal && r.bytes.size() == 96)
            seen = Bytes(r.bytes.begin() + 64, r.bytes.end()) == third;
    EXPECT_TRUE(seen);
    // Room for two: the third is dropped.
    EXPECT_EQ(qm::legacy_list_files(records, 2, "*.*", &count), 0);
    EXPECT_EQ(count, 2);

    sim.terminal().faults.legacy_list_size = 100;
    EXPECT_EQ(qm::legacy_list_files(records, 8, nullptr, &count), 262);
    EXPECT_EQ(count, 0);
}

// A command refused with 05 00 returns 5; no link returns 258.
TEST_F(LegacyTest, RefusalAndMissingLink)
{
    int len = 0;
    EXPECT_EQ(qm::legacy_command("status", nullptr, &len, 0), 258);
    auto& sim = on_com(1, qmsim::TerminalKind::Legacy);
    sim.terminal().faults.legacy_refusal = 5;
    EXPECT_EQ(qm::legacy_delete("x.dbf"), 5);
    EXPECT_EQ(qm::setqmenv("A", "1"), 5);
}

// setenv stores a value; reading it back gets "name=value" without a terminator; a reply
// longer than the buffer is received whole and cut, and the link stays in step.
TEST_F(LegacyTest, EnvironmentValuesAndTheBufferCapacity)
{
    auto& sim = on_com(2, qmsim::TerminalKind::Legacy);
    EXPECT_EQ(qm::setqmenv("Route", "17"), 0);
    EXPECT_EQ(sim.terminal().env["Route"], "17");
    EXPECT_EQ(sim.terminal().commands.back(), "setenv Route=17");
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(qm::getqmenv("Route", buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf, 8), "Route=17");
    EXPECT_EQ(buf[8], '#');

    sim.terminal().env["Long"] = std::string(3000, 'x');
    char small[16];
    std::memset(small, 0, sizeof small);
    EXPECT_EQ(qm::getqmenv("Long", small, sizeof small), 0);
    EXPECT_EQ(std::string(small, 16), "Long=xxxxxxxxxxx");
    int len = 0;
    char reply[64];
    EXPECT_EQ(qm::legacy_command("setenv Route", reply, &len, sizeof reply), 0);
    EXPECT_EQ(len, 8);
}

// A command line longer than the line buffer is refused before anything is sent.
TEST_F(LegacyTest, OverlongCommandIsRefusedUnsent)
{
    auto& sim = on_com(2, qmsim::TerminalKind::Legacy);
    std::string value(260, 'v');
    EXPECT_EQ(qm::setqmenv("N", value.c_str()), 115);
    EXPECT_TRUE(sim.terminal().commands.empty());
    EXPECT_EQ(qm::setqmenv("N", std::string(243, 'v').c_str()), 0);   // "setenv N=" + 243 = 252
}

// status: a 172-byte reply fills the record; another length leaves it as it was.
TEST_F(LegacyTest, StatusReplyOf172Bytes)
{
    auto& sim = on_com(2, qmsim::TerminalKind::Legacy);
    Bytes reply(172, 0);
    std::string a = "QM5100-A", d = "00012345";
    std::copy(a.begin(), a.end(), reply.begin() + 24);
    std::copy(d.begin(), d.end(), reply.begin() + 72);
    reply[153] = 0x02;
    reply[154] = 0x10;   // 16 -> 256 KB
    reply[156] = 0x40;   // 64 -> 1024 KB
    sim.terminal().status_reply = reply;
    qm::LegacyStatusInfo info{};
    EXPECT_EQ(qm::legacy_status(&info), 0);
    EXPECT_STREQ(info.text_a, "QM5100-A");
    EXPECT_STREQ(info.text_d, "00012345");
    EXPECT_EQ(info.size1, 1024);
    EXPECT_EQ(info.size2, 256);
    EXPECT_EQ(info.size3, 16 * (64 - 2 - 16));

    sim.terminal().status_reply = Bytes(171, 0x41);
    qm::LegacyStatusInfo same = info;
    EXPECT_EQ(qm::legacy_status(&info), 0);
    EXPECT_STREQ(info.text_a, same.text_a);
    EXPECT_EQ(info.size1, same.size1);
}

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

// A check word whose low byte is 0 is still a valid word (S = 254 gives FF 00).
TEST_F(LegacyTest, CheckWordWithZeroLowByteIsAccepted)
{
    EXPECT_EQ(qm::legacy_check_word(254), 0xFF00);
    auto& sim = on_usb(qmsim::TerminalKind::Legacy);
    std::string path = folder() + "/z.bin";
    const char bytes[] = {static_cast<char>(254), 0, 0, 0, 9};
    std::ofstream(path, std::ios::binary).write(bytes, 5);
    std::ofstream(folder() + "/QM5100.ini") << "[ProgressBar]\nAutoShow=0\n";
    EXPECT_EQ(qm::legacy_put_file(path.c_str(), "zero.bin"), 0);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(sim.terminal().mutex());
        return sim.terminal().files.count("zero.bin") == 1;
    }));
}

// A refused upload leaves a local file it never wrote as it was.
TEST_F(LegacyTest, RefusedUploadKeepsTheUntouchedLocalFile)
{
    on_usb(qmsim::TerminalKind::Legacy);
    std::string local = folder() + "/keep.dbf";
    std::ofstream(local) << "old contents";
    EXPECT_EQ(qm::legacy_get_file("missing.dbf", local.c_str()), 5);
    std::ifstream in(local);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old contents");
}

// Clock and delete commands: the texts go out as "setdatetime <text>" and "del <name>".
TEST_F(LegacyTest, ClockAndDeleteCommands)
{
    auto& sim = on_usb(qmsim::TerminalKind::Legacy);
    sim.terminal().files["old.dbf"] = Bytes(5, 0);
    EXPECT_EQ(qm::legacy_set_clock("13-03-05 09:35:12"), 0);
    EXPECT_EQ(sim.terminal().clock_set, "13-03-05 09:35:12");
    EXPECT_EQ(sim.terminal().commands.back(), "setdatetime 13-03-05 09:35:12");
    char clock[20] = {};
    EXPECT_EQ(qm::legacy_get_clock(clock, sizeof clock), 0);
    EXPECT_STREQ(clock, "13-03-05 09:35:12");
    EXPECT_EQ(qm::legacy_delete("old.dbf"), 0);
    EXPECT_EQ(sim.terminal().commands.back(), "del old.dbf");
    EXPECT_EQ(qm::legacy_delete("old.dbf"), 5);
}

// The checked USB open tells an ESC terminal by its clock answer to the greeting.
TEST_F(LegacyTest, CheckedUsbOpenKnowsTheEscTerminal)
{
    EXPECT_EQ(qm::usb_open_checked(), 303);
    on_usb();
    EXPECT_EQ(qm::usb_open_checked(), 1);
    EXPECT_EQ(qm::link_state().current_port, 255);
    EXPECT_EQ(qm::protocol_state().protocol_mode, 0);
    EXPECT_EQ(qm::closeport(), 1);
}

} // namespace
} // namespace qmtest

namespace qmtest {
namespace {

struct Frame {
    qmsim::Dir dir;
    Bytes bytes;
};

// The transfers on the USB pipes from the first one equal to `from` on.
std::vector<Frame> usb_frames_from(qmsim::Simulator& sim, const Bytes& from)
{
    std::vector<Frame> out;
    bool on = false;
    for (const auto& r : sim.terminal().usb_records()) {
        on = on || (r.dir == qmsim::Dir::ToTerminal && r.bytes == from);
        if (on)
            out.push_back({r.dir, r.bytes});
    }
    return out;
}

// Both directions of the data phases byte for byte: the terminal's header carries its size
// little-endian, the PC's big-endian; check words travel low byte first; A5 00 confirms.
TEST_F(LegacyTest, DataPhasesOnTheWireByteForByte)
{
    using qmsim::Dir;
    const Dir to = Dir::ToTerminal, from = Dir::FromTerminal;
    auto& sim = on_usb(qmsim::TerminalKind::Legacy);
    sim.terminal().env["OSver"] = "Q5R10";

    // Reply "OSver=Q5R10" (11 bytes): S = 'O'+'S'+'v'+'e' = 381, check word 0xFE81.
    char buf[32] = {};
    EXPECT_EQ(qm::getqmenv("OSver", buf, sizeof buf), 0);
    Bytes terminal_header(28, 0);
    terminal_header[24] = 0x0B;
    std::vector<Frame> expected = {
        {to, Bytes{'s', 'e', 't', 'e', 'n', 'v', ' ', 'O', 'S', 'v', 'e', 'r', '\r', '\n'}},
        {from, Bytes{0xA5, 0x00}},
        {from, terminal_header},
        {to, Bytes{0xA5, 0x00}},
        {from, Bytes{'O', 'S', 'v', 'e', 'r', '=', 'Q', '5', 'R', '1', '0'}},
        {to, Bytes{0x81, 0xFE}},
        {from, Bytes{0xA5, 0x00}},
    };
    auto got = usb_frames_from(sim, expected[0].bytes);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].dir, expected[i].dir) << i;
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
    }

    // A 5-byte file 01 02 03 04 05 named "d.dat": S = 10, the terminal's word 0xFFF4.
    std::string path = folder() + "/d.dat";
    std::ofstream(path, std::ios::binary).write("\x01\x02\x03\x04\x05", 5);
    std::ofstream(folder() + "/QM5100.ini") << "[ProgressBar]\nAutoShow=0\n";
    EXPECT_EQ(qm::legacy_put_file(path.c_str(), nullptr), 0);
    Bytes pc_header(28, 0);
    pc_header[0] = 'd';
    pc_header[1] = '.';
    pc_header[2] = 'd';
    pc_header[3] = 'a';
    pc_header[4] = 't';
    pc_header[27] = 0x05;
    expected = {
        {to, Bytes{'p', 'u', 't', '\r', '\n'}},
        {from, Bytes{0xA5, 0x00}},
        {to, pc_header},
        {from, Bytes{0xA5, 0x00}},
        {to, Bytes{0x01, 0x02, 0x03, 0x04, 0x05}},
        {from, Bytes{0xF4, 0xFF}},
        {to, Bytes{0xA5, 0x00}},
    };
    EXPECT_TRUE(eventually([&] { return usb_frames_from(sim, expected[0].bytes).size() >= expected.size(); }));
    got = usb_frames_from(sim, expected[0].bytes);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].dir, expected[i].dir) << i;
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
    }
}

} // namespace
} // namespace qmtest
