// Table download and upload against the simulated terminal, on every link the library serves.
#include "handheld/core/esc_link.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/table_download.h"
#include "handheld/core/usb_link.h"
#include "handheld/dbase/dbf_table.h"
#include "handheld/sim/simulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

Bytes bytes(std::initializer_list<int> b) { return Bytes(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

enum class Link { SerialEsc, UsbEsc, SerialLegacy, UsbLegacy };

std::string linkName(const ::testing::TestParamInfo<Link>& info)
{
    switch (info.param) {
    case Link::SerialEsc: return "SerialEsc";
    case Link::UsbEsc: return "UsbEsc";
    case Link::SerialLegacy: return "SerialLegacy";
    default: return "UsbLegacy";
    }
}

// A small reading table as the main program sends it.
std::string makeTable(const std::string& path, int records)
{
    {
        dbase::DbfTable t = dbase::DbfTable::create(path, {{"TZH", 'C', 10, 0}, {"HM", 'C', 20, 0}, {"BYXD", 'N', 8, 1}},
                                                    {2026, 12, 17});
        for (int i = 0; i < records; ++i)
            t.append(t.newRecord().set("TZH", std::to_string(1000 + (i * 7919) % records)).set("HM", "name").setNumber("BYXD", i),
                     {2026, 12, 17});
    }
    return slurp(path);
}

class Terminal {
public:
    Terminal(Link link, const std::string& dir)
        : sim_(link == Link::SerialEsc || link == Link::UsbEsc ? qmsim::TerminalKind::Esc : qmsim::TerminalKind::Legacy)
    {
        if (link == Link::SerialEsc || link == Link::SerialLegacy) {
            const std::string path = sim_.start_serial();
            qm::set_port_map_override(qm::PortMap{{{1, path}}});
        } else {
            const std::string sock = dir + "/usb.sock";
            EXPECT_TRUE(sim_.start_usb(sock));
            qm::set_usb_backend_override(qm::make_sim_usb_backend(sock));
        }
    }
    ~Terminal() { sim_.stop(); }
    qmsim::SimTerminal& term() { return sim_.terminal(); }
    // The terminal stores a file after its last acknowledgement, on its own thread: give it a moment.
    std::string file(const std::string& name)
    {
        for (int i = 0; i < 50; ++i) {
            {
                std::lock_guard lock(term().mutex());
                auto it = term().files.find(name);
                if (it != term().files.end()) return std::string(it->second.begin(), it->second.end());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<missing>";
    }
    void put(const std::string& name, const std::string& content)
    {
        std::lock_guard lock(term().mutex());
        term().files[name] = bytes(content);
    }
    void fault(const std::string& name, int value)
    {
        std::lock_guard lock(term().mutex());
        term().faults.counters[name] = value;
    }

private:
    qmsim::Simulator sim_;
};

class HandheldTransfer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    void SetUp() override
    {
        qm::LinkTimeouts t;
        t.wait_ms = 1000;
        t.probe_wait_ms = 250;
        // The simulator judges a byte's rate when it reads it: the pause after an open (kept at the
        // protocol's 50 ms) lets it read the "!" of a rate switch before the port reopens at the new rate.
        t.usb_open_pause_ms = 1;
        t.link_pause_ms = 2;
        t.legacy_usb_ms = 1000;
        t.legacy_list_pause_ms = 5;
        qm::set_link_timeouts(t);
        qm::set_port_map_override(qm::PortMap{});
        qm::set_usb_backend_override(qm::make_null_usb_backend());
        qm::link_state() = qm::ThreadLinkState{};
        qm::protocol_state() = qm::ThreadProtocolState{};
        qm::set_module_directory(dir.path().toStdString());
        qm::set_log_clock([] {
            std::tm tm{};
            tm.tm_year = 109;
            tm.tm_mon = 2;
            tm.tm_mday = 3;
            tm.tm_hour = 9;
            tm.tm_min = 5;
            tm.tm_sec = 7;
            return tm;
        });
        spit(path("QM5100.ini"), "[ProgressBar]\nAutoShow=0\n[index]\ndata.dbf=1\n");
    }
    void TearDown() override
    {
        qm::closeport();
        qm::set_log_clock(nullptr);
        qm::set_port_map_override(std::nullopt);
        qm::set_usb_backend_override(nullptr);
        qm::set_link_timeouts(qm::LinkTimeouts{});
    }
    std::string log() const { return slurp(path("QXERR.DAT")); }
};

class HandheldTransferOnLink : public HandheldTransfer, public ::testing::WithParamInterface<Link> {};

// The reading table and its index file reach the terminal unchanged on every link, and the
// outcome is logged under the link's tag.
TEST_P(HandheldTransferOnLink, DownfileSendsTableWithItsIndexFiles)
{
    Terminal terminal(GetParam(), path(""));
    const std::string table = makeTable(path("data.dbf"), 30);
    EXPECT_EQ(qm::downfile(1, path("data.dbf").c_str()), 1);
    EXPECT_TRUE(terminal.file("data.dbf") == table) << terminal.file("data.dbf").size() << " vs " << table.size();
    const std::string index = slurp(path("data.id1"));
    ASSERT_EQ(index.size(), 38u + 30u * 22u);  // 2-byte form: header, 30 entries of field 1 (20 bytes) + 2
    EXPECT_TRUE(terminal.file("data.id1") == index);

    const bool usb = GetParam() == Link::UsbEsc || GetParam() == Link::UsbLegacy;
    const std::string expected = "downfile-usb:" + path("data.dbf") + ",1,Operate Completed,9:5:7,2009:3:3\n" +
                                 (usb ? "downfile-usb" : "downfile-com") + ",1,Operate Completed,9:5:7,2009:3:3\n";
    EXPECT_EQ(log(), expected);
}

// upload brings the terminal's table back byte for byte and logs the outcome.
TEST_P(HandheldTransferOnLink, UploadBringsBackTheTerminalsFile)
{
    Terminal terminal(GetParam(), path(""));
    const std::string table = makeTable(path("source.dbf"), 300);  // more than one 4096-byte block
    terminal.put("data.dbf", table);
    spit(path("data.dbf"), "old content");
    EXPECT_EQ(qm::upload(1, path("data.dbf").c_str(), 0, 0, 4096, 0, 1), 1);
    EXPECT_TRUE(slurp(path("data.dbf")) == table);
    EXPECT_NE(log().find("upload,1,Operate Completed,9:5:7,2009:3:3\n"), std::string::npos) << log();
}

// Guards against a failed upload emptying the previous local file: the terminal refuses the
// name, or breaks off part-way (a serial ESC terminal sends a missing file as an empty one), and
// the local file keeps its old content with nothing left beside it.
TEST_P(HandheldTransferOnLink, FailedUploadKeepsThePreviousLocalFile)
{
    Terminal terminal(GetParam(), path(""));
    spit(path("data.dbf"), "old content");
    if (GetParam() == Link::SerialEsc) {
        terminal.put("data.dbf", makeTable(path("source.dbf"), 300));
        terminal.fault("j.overflow_block", 2);
    }
    EXPECT_NE(qm::upload(1, path("data.dbf").c_str(), 0, 0, 4096, 0, 1), 1);
    EXPECT_EQ(slurp(path("data.dbf")), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList({"data.dbf.part*"}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Links, HandheldTransferOnLink,
                         ::testing::Values(Link::SerialEsc, Link::UsbEsc, Link::SerialLegacy, Link::UsbLegacy), linkName);

// Without a terminal nothing is built or sent; only the opening line is logged and a local
// file is left as it was.
TEST_F(HandheldTransfer, NoTerminalGives119)
{
    makeTable(path("data.dbf"), 3);
    const std::string before = slurp(path("data.dbf"));
    EXPECT_EQ(qm::downfile(1, path("data.dbf").c_str()), 119);
    EXPECT_EQ(qm::upload(1, path("data.dbf").c_str(), 0, 0, 4096, 0, 1), 119);
    EXPECT_EQ(slurp(path("data.dbf")), before);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("data.id1"))));
    EXPECT_EQ(log(), "downfile-usb:" + path("data.dbf") + ",1,Operate Completed,9:5:7,2009:3:3\n" +
                         "upload,119,Communication Time Out,9:5:7,2009:3:3\n");
}

// The serial download's bytes as the terminal sees them, with the line rate of each.
TEST_F(HandheldTransfer, SerialDownloadBytesAndRates)
{
    Terminal terminal(Link::SerialEsc, path(""));
    spit(path("Ab.txt"), "xyz");
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    terminal.term().clear_records();
    ASSERT_EQ(qm::download_com(1, path("Ab.txt").c_str()), 1);
    EXPECT_EQ(terminal.file("Ab.txt"), "xyz");

    // Rate switch up at 38400, the transfer at 115200, the switch back down sent at 115200.
    const Bytes name = bytes("Ab.txt") + Bytes(12, 0) + bytes({0x31});  // 'A'+'b'+'.'+'t'+'x'+'t' = 0x231
    // (The simulator may not have read the very last "!" yet.)
    const Bytes expected = bytes({0x1B, 'e', 0x00, 0x01, 0xC2, 0x00, 0x09, '!'}) + bytes({0x1B, 'S'}) + bytes("########") +
                           name + bytes({0, 0, 0, 3}) + bytes("xyz") + bytes({0x6B}) +
                           bytes({0x1B, 'e', 0x00, 0x00, 0x96, 0x00, 0x09});
    const Bytes sent = terminal.term().serial_bytes(qmsim::Dir::ToTerminal);
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + expected.size()), expected);
    std::vector<int> rates;
    for (const auto& r : terminal.term().serial_records())
        if (r.dir == qmsim::Dir::ToTerminal && r.byte == 0x1B) rates.push_back(r.baud);
    EXPECT_EQ(rates, (std::vector<int>{38400, 115200, 115200}));
    EXPECT_EQ(qm::link_state().current_baud, 38400);
}

// A paced line takes as long as its bytes need at the rate set on the port, counting start bit,
// eight data bits, the parity bit when there is one and the stop bit: the transfer bench's share
// of the line rate is only honest when no byte crosses faster.
TEST_F(HandheldTransfer, PacedLineTakesTheTimeItsBytesNeed)
{
    Terminal terminal(Link::SerialEsc, path(""));
    terminal.term().paced = true;
    spit(path("big.txt"), std::string(3000, 'x'));
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    terminal.term().clear_records();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(qm::download_com(1, path("big.txt").c_str()), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(terminal.file("big.txt"), std::string(3000, 'x'));

    double lineSeconds = 0;
    int evenParityBytes = 0;
    for (const auto& r : terminal.term().serial_records()) {
        lineSeconds += (r.even_parity ? 11.0 : 10.0) / r.baud;
        evenParityBytes += r.even_parity ? 1 : 0;
    }
    EXPECT_GE(evenParityBytes, 3000);  // the file data crosses at 115200 with even parity
    EXPECT_GE(lineSeconds, 3000 * 11.0 / 115200);
    // The last few bytes may still be on their way when the library returns.
    EXPECT_GE(seconds, lineSeconds - 64 * 11.0 / 115200);
}

// A block refused three times is sent again and goes through; the fourth refusal ends with 205.
TEST_F(HandheldTransfer, SerialDownloadRetriesARefusedBlockThreeTimes)
{
    Terminal terminal(Link::SerialEsc, path(""));
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 251);
    spit(path("data.bin"), content);
    terminal.fault("S.refuse_block", 1);
    terminal.fault("S.refuse_times", 3);
    EXPECT_EQ(qm::downfile(1, path("data.bin").c_str()), 1);
    EXPECT_TRUE(terminal.file("data.bin") == content);

    terminal.put("data.bin", "");
    terminal.fault("S.refuse_times", 4);
    EXPECT_EQ(qm::downfile(1, path("data.bin").c_str()), 205);
    EXPECT_NE(log().find("downfile-com,205,Retry error,"), std::string::npos);
    // The terminal is back at the command rate for the next call.
    terminal.fault("S.refuse_times", 0);
    EXPECT_EQ(qm::downfile(1, path("data.bin").c_str()), 1);
}

// "j" upload: the request as the protocol lays it out, the block check answered 0x00 or 0x02 with
// the PC's sum, and the block stored as received either way.
TEST_F(HandheldTransfer, PackedUploadRequestAndBlockChecks)
{
    Terminal terminal(Link::SerialEsc, path(""));
    terminal.put("b.txt", "ABC");
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    for (bool wrongSum : {false, true}) {
        terminal.fault("j.bad_block_sum", wrongSum ? 1 : 0);
        terminal.term().clear_records();
        qm::link_state().current_baud = 38400;
        ASSERT_EQ(qm::upload_com_packed(1, "b.txt", path("b.txt").c_str(), 0, 0, 4096, 0), 1);
        EXPECT_EQ(slurp(path("b.txt")), "ABC");
        // From the command on; the simulator may not have read the last "!" of the switch back yet.
        const Bytes all = terminal.term().serial_bytes(qmsim::Dir::ToTerminal);
        const Bytes command = bytes({0x1B, 'j'});
        const Bytes sent(std::search(all.begin(), all.end(), command.begin(), command.end()), all.end());
        // request sum: 'b'+'.'+'t'+'x'+'t' + 0x10 + 1 = 0x201; block sum: 3 + 'A'+'B'+'C' = 0xC9
        const Bytes request = bytes("b.txt") + Bytes(13, 0) + Bytes(8, 0) + bytes({0x10, 0x00, 0x00, 0x01, 0x01});
        const Bytes expected = bytes({0x1B, 'j'}) + request + bytes({0x00, 0x01}) + bytes({wrongSum ? 0x02 : 0x00, 0xC9}) +
                               bytes({0x1B, 'e', 0x00, 0x00, 0x96, 0x00, 0x09});
        ASSERT_GE(sent.size(), expected.size());
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + expected.size()), expected);
    }
}

// Packed blocks are unpacked; a block that unpacks past the block size ends the upload with an
// error instead of writing past the buffer.
TEST_F(HandheldTransfer, PackedUploadUnpacksAndStopsAtTheBlockSize)
{
    Terminal terminal(Link::SerialEsc, path(""));
    std::string content = std::string(300, ' ') + "abc" + std::string(5000, 'z') + "tail";
    terminal.put("p.txt", content);
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    EXPECT_EQ(qm::upload_com_packed(1, "p.txt", path("p.txt").c_str(), 0, 0, 4096, 1), 1);
    EXPECT_TRUE(slurp(path("p.txt")) == content);

    terminal.fault("j.overflow_block", 1);
    EXPECT_EQ(qm::upload_com_packed(1, "p.txt", path("p.txt").c_str(), 0, 0, 4096, 1), 115);
    EXPECT_TRUE(slurp(path("p.txt")) == content); // the failed upload left the earlier file alone
    // A block size of 0 is refused before the link is opened.
    terminal.term().clear_records();
    EXPECT_EQ(qm::upload_com_packed(1, "p.txt", path("p.txt").c_str(), 0, 0, 0, 0), 115);
    EXPECT_TRUE(terminal.term().serial_records().empty());
}

// Terminals of version Q6R82 get the echoing "T" upload.
TEST_F(HandheldTransfer, EchoUploadForQ6R82)
{
    Terminal terminal(Link::SerialEsc, path(""));
    terminal.term().version = "Q6R82A";
    std::string content(5000, 'q');
    content[4095] = 'x';
    terminal.put("data.txt", content);
    EXPECT_EQ(qm::upfile(1, path("data.txt").c_str()), 1);
    EXPECT_TRUE(slurp(path("data.txt")) == content);
    const Bytes sent = terminal.term().serial_bytes(qmsim::Dir::ToTerminal);
    const Bytes command = bytes({0x1B, 'T'});
    EXPECT_NE(std::search(sent.begin(), sent.end(), command.begin(), command.end()), sent.end());
    // Missing on the terminal: the partial local file is removed.
    EXPECT_NE(qm::upfile(1, path("none.txt").c_str()), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("none.txt"))));
    EXPECT_NE(log().find("upfile,1,Operate Completed"), std::string::npos);
}

// ".dwn" images: the first megabyte (two from 2 MB on) is skipped; a file shorter than that is
// refused before anything is sent.
TEST_F(HandheldTransfer, DwnImagesSkipTheirHead)
{
    Terminal terminal(Link::UsbEsc, path(""));
    std::string image(0x100000, 'h');
    image += "payload";
    spit(path("fw.dwn"), image);
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    EXPECT_EQ(qm::download_usb(path("fw.dwn").c_str()), 1);
    EXPECT_EQ(terminal.file("fw.dwn"), "payload");

    spit(path("big.dwn"), std::string(0x200000, 'h') + "second");  // from 2 MB on the second megabyte is skipped too
    EXPECT_EQ(qm::download_usb(path("big.dwn").c_str()), 1);
    EXPECT_EQ(terminal.file("big.dwn"), "second");

    // Uploaded images land at 1 MB into the local file.
    terminal.put("up.dwn", "abc");
    EXPECT_EQ(qm::upload_usb("up.dwn", path("up.dwn").c_str()), 1);
    EXPECT_EQ(slurp(path("up.dwn")), std::string(0x100000, '\0') + "abc");

    spit(path("short.dwn"), "tiny");
    terminal.term().clear_records();
    EXPECT_EQ(qm::download_usb(path("short.dwn").c_str()), 123);
    EXPECT_TRUE(terminal.term().usb_records().empty());
}

// The software update sends what QM5100.ini names for the terminal's version before the table.
TEST_F(HandheldTransfer, SoftwareUpdateByVersion)
{
    Terminal terminal(Link::UsbEsc, path(""));
    spit(path("prog.bin"), "program");
    spit(path("family.bin"), "family");
    spit(path("data.bin"), "data");
    makeTable(path("data.dbf"), 2);
    spit(path("QM5100.ini"), "[ProgressBar]\nAutoShow=0\n[PROGRAM]\nQ5R15B=" + path("prog.bin") +
                                 "\nQ5=" + path("family.bin") + "\n[DATA]\nQ5=" + path("data.bin") + "\n");
    EXPECT_EQ(qm::downfile(1, path("data.dbf").c_str()), 1);
    EXPECT_EQ(terminal.file("prog.bin"), "program");
    EXPECT_EQ(terminal.file("family.bin"), "<missing>");
    EXPECT_EQ(terminal.file("data.bin"), "<missing>");

    terminal.term().files.clear();
    spit(path("QM5100.ini"), "[ProgressBar]\nAutoShow=0\n[PROGRAM]\nQ5=" + path("family.bin") + "\n[DATA]\nQ5=" +
                                 path("data.bin") + "\n");
    EXPECT_EQ(qm::downtofile(1, path("data.dbf").c_str(), "X/Table.DBF"), 1);
    EXPECT_EQ(terminal.file("family.bin"), "family");
    EXPECT_EQ(terminal.file("data.bin"), "data");
    EXPECT_NE(terminal.file("table.dbf"), "<missing>");
    EXPECT_NE(log().find("down-Program-usb,1,"), std::string::npos);
    EXPECT_NE(log().find("down-Data-usb,1,"), std::string::npos);

    // A failed program download stops downtofile; downfile still sends the table.
    terminal.term().files.clear();
    spit(path("QM5100.ini"), "[ProgressBar]\nAutoShow=0\n[PROGRAM]\nQ5=" + path("missing.bin") + "\n[DATA]\nQ5=" +
                                 path("data.bin") + "\n");
    EXPECT_EQ(qm::downtofile(1, path("data.dbf").c_str(), "table.dbf"), 203);
    EXPECT_EQ(terminal.file("table.dbf"), "<missing>");
    EXPECT_EQ(qm::downfile(1, path("data.dbf").c_str()), 1);
    EXPECT_NE(terminal.file("data.dbf"), "<missing>");
    EXPECT_EQ(terminal.file("data.bin"), "<missing>");
}

// The USB exchanges as the protocol lays them out: the "S" header (name cut to 20 bytes, size least
// significant byte first), the data, the zero-length write; the "j" name and the terminal's size.
TEST_F(HandheldTransfer, UsbExchangeBytes)
{
    Terminal terminal(Link::UsbEsc, path(""));
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    spit(path("abcdefghijklmnopqrstu.txt"), "xyz");  // 25 characters
    terminal.term().clear_records();
    ASSERT_EQ(qm::download_usb(path("abcdefghijklmnopqrstu.txt").c_str()), 1);
    std::vector<Bytes> sent;
    for (const auto& r : terminal.term().usb_records())
        if (r.dir == qmsim::Dir::ToTerminal) sent.push_back(r.bytes);
    const std::vector<Bytes> expected = {bytes("S"), bytes("abcdefghijklmnopqrst") + bytes({3, 0, 0, 0}), bytes("xyz"),
                                         Bytes{}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(terminal.file("abcdefghijklmnopqrst"), "xyz");

    terminal.put("Up.txt", std::string(0x102, 'u'));
    terminal.term().clear_records();
    ASSERT_EQ(qm::upload_usb("Up.txt", path("up.txt").c_str()), 1);
    EXPECT_EQ(slurp(path("up.txt")), std::string(0x102, 'u'));
    std::vector<Bytes> to, from;
    for (const auto& r : terminal.term().usb_records())
        (r.dir == qmsim::Dir::ToTerminal ? to : from).push_back(r.bytes);
    EXPECT_EQ(to, (std::vector<Bytes>{bytes("j"), bytes("Up.txt") + Bytes(14, 0), bytes("!")}));
    ASSERT_GE(from.size(), 3u);
    EXPECT_EQ(from[2], bytes({0x02, 0x01, 0x00, 0x00}));
}

// The serial "T" upload: name and sum, every byte but the last echoed, the block sum after it.
TEST_F(HandheldTransfer, EchoUploadBytes)
{
    Terminal terminal(Link::SerialEsc, path(""));
    qm::protocol_state().protocol_mode = qm::kEscProtocol;
    terminal.put("t.txt", "PQ");
    terminal.term().clear_records();
    ASSERT_EQ(qm::upload_com(1, "t.txt", path("t.txt").c_str()), 1);
    EXPECT_EQ(slurp(path("t.txt")), "PQ");
    const Bytes all = terminal.term().serial_bytes(qmsim::Dir::ToTerminal);
    const Bytes command = bytes({0x1B, 'T'});
    const Bytes sent(std::search(all.begin(), all.end(), command.begin(), command.end()), all.end());
    // name sum: 't'+'.'+'t'+'x'+'t' = 0x202; block sum: 'P'+'Q' = 0xA1
    const Bytes expected = bytes({0x1B, 'T'}) + bytes("########") + bytes("t.txt") + Bytes(13, 0) + bytes({0x02}) +
                           bytes({'P'}) + bytes({0xA1}) + bytes({0x1B, 'e', 0x00, 0x00, 0x96, 0x00, 0x09});
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + expected.size()), expected);
}

}  // namespace
