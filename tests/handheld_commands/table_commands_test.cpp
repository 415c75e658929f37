// Numbered-table commands, the password and the program download against the simulated terminal.
#include "commands_fixture.h"

#include "handheld/core/table_commands.h"

namespace qmtest {
namespace {

class TableTest : public CommandTest {
protected:
    void set_counter(qmsim::Simulator& sim, const char* name, int value)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().faults.counters[name] = value;
    }
    std::string path(const std::string& name) const { return folder() + "/" + name; }
    static std::string pattern(int n)
    {
        std::string s(std::size_t(n), '\0');
        for (int i = 0; i < n; ++i)
            s[std::size_t(i)] = char(i * 11 + 5);
        return s;
    }
};

// Serial: eight "#", the text and zeros; USB: the text and blanks; never more than 8 characters.
TEST_F(TableTest, PasswordPacketPerLink)
{
    auto& com = on_com(1);
    EXPECT_EQ(qm::down_psd("abcd"), 122);
    EXPECT_EQ(com.terminal().password, std::string("########abcd\0\0\0\0", 16));
    EXPECT_EQ(qm::down_psd_new(0, "0123456789"), 122);
    EXPECT_EQ(com.terminal().password, "########01234567");
    EXPECT_NE(log().find("down_psd testport: ,1,"), std::string::npos);
    EXPECT_NE(log().find("down_psd com: ,122,Download PSW Completed,"), std::string::npos);
    com.stop();
    qm::set_port_map_override(qm::PortMap{});

    auto& usb = on_usb();
    EXPECT_EQ(qm::down_psd("abcd"), 122);
    EXPECT_EQ(usb.terminal().password, "abcd    ");
    EXPECT_NE(log().find("down_psd usb: ,122,"), std::string::npos);
}

TEST_F(TableTest, TableDownloadSendsNumberNameAndBlocks)
{
    auto& sim = on_com(1);
    const std::string data = pattern(5000);
    spit(path("Readings.DBF"), data);
    EXPECT_EQ(qm::down_dbf(path("Readings.DBF").c_str(), 2), 107);
    const Bytes name = bytes("readings");
    std::uint8_t sum = 0;
    for (auto b : name)
        sum = std::uint8_t(sum + b);
    EXPECT_EQ(after(to_terminal(sim), bytes({0x1B, 'B'}), 18), bytes("2########") + name + Bytes{sum});
    {
        std::lock_guard lock(sim.terminal().mutex());
        EXPECT_EQ(sim.terminal().files["readings"], bytes(data));
    }
    for (const char* line : {"down_dbf test_port: ,1,", "down_dbf idx: ,-1,", "down_dbf com_down: ,254,"})
        EXPECT_NE(log().find(line), std::string::npos) << line;
}

// One failure budget for the whole command: four refused names leave room for no refused block.
TEST_F(TableTest, TableDownloadFailureBudget)
{
    auto& sim = on_com(1);
    spit(path("t.dbf"), pattern(5000));
    set_counter(sim, "B.refuse_name", 4);
    EXPECT_EQ(qm::down_dbf(path("t.dbf").c_str(), 1), 107);
    set_counter(sim, "B.refuse_name", 4);
    set_counter(sim, "B.refuse_block", 1);
    EXPECT_EQ(qm::down_dbf(path("t.dbf").c_str(), 1), 110);
    EXPECT_EQ(qm::down_dbf(path("missing.dbf").c_str(), 1), 108);
}

TEST_F(TableTest, TableUploadResendsDamagedBlocksAndWritesThemOnce)
{
    // Every byte is echoed at 38400 baud: the table is kept small, two blocks.
    auto& sim = on_com(1);
    const std::string data = pattern(2100);
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().files["t3"] = bytes(data);
        sim.terminal().numbered[3] = "t3";
    }
    set_counter(sim, "D.bad_sum", 1);
    EXPECT_EQ(qm::up_dbf(path("up.dbf").c_str(), 3), 106);
    EXPECT_EQ(slurp(path("up.dbf")), data);
    EXPECT_NE(log().find(path("up.dbf") + ",3,"), std::string::npos);
    EXPECT_NE(log().find("up_dbf com down: ,254,"), std::string::npos);
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().files["t3"] = bytes(pattern(50));
    }
    set_counter(sim, "D.bad_sum", 5);
    EXPECT_EQ(qm::up_dbf(path("bad.dbf").c_str(), 3), 110);
    EXPECT_FALSE(exists(path("bad.dbf")));
    EXPECT_FALSE(temporary_left(path("bad.dbf")));
}

TEST_F(TableTest, TableDeleteChecksTheNumberOnSerialOnly)
{
    auto& com = on_com(1);
    {
        std::lock_guard lock(com.terminal().mutex());
        com.terminal().files["t3"] = bytes("x");
        com.terminal().numbered[3] = "t3";
    }
    EXPECT_EQ(qm::del_dbf(9), 115);
    EXPECT_TRUE(after(to_terminal(com), bytes({0x1B, 'F'}), 1).empty());
    EXPECT_EQ(qm::del_dbf(3), 117);
    EXPECT_FALSE(has_file(com, "t3"));
    com.stop();
    qm::set_port_map_override(qm::PortMap{});

    auto& usb = on_usb();
    EXPECT_EQ(qm::del_dbf(3), 117);
    for (const auto& t : usb_to_terminal(usb))
        EXPECT_NE(t, bytes("F"));
}

TEST_F(TableTest, ProgramDownloadSendsAddressesAndBytes)
{
    auto& sim = on_com(1);
    std::string hex = "8000801A";
    Bytes program = {0x80, 0x00, 0x80, 0x1A};
    for (int i = 0; i < 0x1A; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", i * 9 & 0xFF);
        hex += two;
        program.push_back(std::uint8_t(i * 9));
    }
    spit(path("app.hex"), hex);
    EXPECT_EQ(qm::down_prg(path("app.hex").c_str()), 116);
    EXPECT_EQ(sim.terminal().program, program);
    EXPECT_NE(log().find("down_prg com_down: ,254,"), std::string::npos);


    // Addresses the file cannot meet: refused before anything is sent.
    struct Case {
        const char* name;
        std::string text;
    };
    for (const auto& c : {Case{"end below start", "80108000"}, Case{"shorter than announced", hex.substr(0, 30)},
                          Case{"no addresses", "80"}}) {
        sim.terminal().clear_records();
        spit(path("c.hex"), c.text);
        EXPECT_EQ(qm::down_prg(path("c.hex").c_str()), 123) << c.name;
        EXPECT_TRUE(after(to_terminal(sim), bytes({0x1B, 'J'}), 1).empty()) << c.name;
    }
    EXPECT_EQ(qm::down_prg(path("missing.hex").c_str()), 108);

    // Not starting with "8": refused after the command and the eight "#" (the terminal is
    // then left waiting for addresses).
    spit(path("bad.hex"), "9000801A");
    EXPECT_EQ(qm::down_prg(path("bad.hex").c_str()), 123);
    EXPECT_TRUE(eventually([&] { return after(to_terminal(sim), bytes({0x1B, 'J'}), 8) == bytes("########"); }));
}

TEST_F(TableTest, UsbUsesThePlainFileTransfers)
{
    auto& usb = on_usb();
    spit(path("Readings.dbf"), pattern(3000));
    EXPECT_EQ(qm::down_dbf(path("Readings.dbf").c_str(), 2), 107);
    EXPECT_TRUE(has_file(usb, "Readings.dbf"));
    put_file(usb, "back.dbf", "BACK");
    EXPECT_EQ(qm::up_dbf(path("back.dbf").c_str(), 2), 106);
    EXPECT_EQ(slurp(path("back.dbf")), "BACK");
    spit(path("app.hex"), "8000");
    EXPECT_EQ(qm::down_prg(path("app.hex").c_str()), 116);
    EXPECT_NE(log().find("down_dbf usb_down: ,1,"), std::string::npos);
}

TEST_F(TableTest, NoTerminal)
{
    spit(path("t.dbf"), "x");
    EXPECT_EQ(qm::down_psd("a"), 119);
    EXPECT_EQ(qm::down_psd_new(0, "a"), 119);
    EXPECT_EQ(qm::down_prg(path("t.dbf").c_str()), 119);
    EXPECT_EQ(qm::down_dbf(path("t.dbf").c_str(), 1), 119);
    EXPECT_EQ(qm::up_dbf(path("u.dbf").c_str(), 1), 119);
    EXPECT_EQ(qm::del_dbf(1), 119);
}

} // namespace
} // namespace qmtest
