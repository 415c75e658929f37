// Loading an image into a terminal waiting in its boot loader.
#include "commands_fixture.h"

#include "handheld/core/table_commands.h"

namespace qmtest {
namespace {

class BootLoaderTest : public CommandTest {
protected:
    qmsim::Simulator& loader() { return on_com(1, qmsim::TerminalKind::BootLoader); }
    void set_counter(qmsim::Simulator& sim, const char* name, int value)
    {
        std::lock_guard lock(sim.terminal().mutex());
        sim.terminal().faults.counters[name] = value;
    }
    std::vector<std::string> lines(qmsim::Simulator& sim)
    {
        std::lock_guard lock(sim.terminal().mutex());
        return sim.terminal().loader_lines;
    }
    std::string image() const { return folder() + "/image.txt"; }
};

TEST_F(BootLoaderTest, LadderThenEchoedLinesThenEndRecord)
{
    auto& sim = loader();
    spit(image(), "0A1B2C\r\n112233\n");
    EXPECT_EQ(qm::bbug(1, image().c_str(), 1), 1);
    ASSERT_TRUE(eventually([&] { return lines(sim).size() == 7; }));
    EXPECT_EQ(lines(sim), (std::vector<std::string>{"FFFFF200022400", "FFFFF9020100", "FFFFF9030138", "FFFFF200022410",
                                                     "0A1B2C", "112233", "0010000000"}));
    // The CR is dropped: the line goes as six characters and a line feed.
    EXPECT_EQ(after(to_terminal(sim), bytes("FFFFF200022410\n"), 7), bytes("0A1B2C\n"));
    // The wake-up goes at 9600 baud without parity (the loader ignores anything else).
    const auto first = sim.terminal().serial_records().front();
    EXPECT_EQ(first.byte, 'd');
    EXPECT_EQ(first.baud, 9600);
    EXPECT_FALSE(first.even_parity);

    // Once loaded the terminal leaves its loader: a second one takes the next image.
    map_.ports.clear();
    auto& next = loader();
    EXPECT_EQ(qm::bbug(1, image().c_str(), 0), 1);
    ASSERT_TRUE(eventually([&] { return lines(next).size() == 7; }));
    EXPECT_EQ(lines(next).back(), "0020000000");
}

TEST_F(BootLoaderTest, Failures)
{
    auto& sim = loader();
    spit(image(), "0A1B2C\r\n112233\n");
    EXPECT_EQ(qm::bbug(1, (folder() + "/missing.txt").c_str(), 1), 203);
    EXPECT_TRUE(to_terminal(sim).empty());

    set_counter(sim, "bb.wake", 'A');
    EXPECT_EQ(qm::bbug(1, image().c_str(), 1), 300);
    EXPECT_EQ(to_terminal(sim), bytes("d"));
    set_counter(sim, "bb.wake", 0x40);

    set_counter(sim, "bb.short_step4", 1);
    EXPECT_EQ(qm::bbug(1, image().c_str(), 1), 301);
    set_counter(sim, "bb.short_step4", 0);

    set_counter(sim, "bb.short_line", 1);
    EXPECT_EQ(qm::bbug(1, image().c_str(), 1), 202);
    EXPECT_EQ(qm::bbug(7, image().c_str(), 1), 299);
}

} // namespace
} // namespace qmtest
