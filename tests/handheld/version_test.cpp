// Reading the terminal's firmware version in its three forms.
#include "link_fixture.h"

#include "handheld/core/version.h"

#include <fstream>
#include <iterator>

namespace qmtest {
namespace {

class VersionTest : public LinkTest {};

// COM: ESC "C", "!", then the text up to "$" and one closing byte.
TEST_F(VersionTest, SerialVersionAndItsClosingByte)
{
    auto& sim = on_com(3);
    char out[20] = {};
    EXPECT_EQ(qm::get_ver(1, out), 1);
    EXPECT_STREQ(out, "Q5R15B");
    Bytes sent = to_terminal(sim);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Bytes(sent.end() - 3, sent.end()), (Bytes{0x1B, 0x43, 0x21}));

    sim.terminal().faults.version_without_closing = true;
    EXPECT_EQ(qm::get_ver(1, out), 201);
    EXPECT_EQ(qm::link_state().read_handle, 0);
}

// USB: "C", one length byte, the text. A text longer than the buffer is read whole and cut.
TEST_F(VersionTest, UsbVersionIsCutToTheBuffer)
{
    auto& sim = on_usb();
    sim.terminal().version = "Q6R82A";
    char out[20] = {};
    EXPECT_EQ(qm::get_ver(1, out), 1);
    EXPECT_STREQ(out, "Q6R82A");
    sim.terminal().version = std::string(40, 'V');
    std::memset(out, 0, sizeof out);
    char guard[8] = "guard!";
    EXPECT_EQ(qm::get_ver(1, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(19, 'V'));
    EXPECT_STREQ(guard, "guard!");
}

// Legacy: the text after "=" of the environment value "OSver".
TEST_F(VersionTest, LegacyVersionFromOsver)
{
    on_com(2, qmsim::TerminalKind::Legacy);
    char out[20] = {};
    EXPECT_EQ(qm::get_ver(1, out), 1);
    EXPECT_STREQ(out, "Q5R10");
}

TEST_F(VersionTest, LegacyVersionWithoutEqualsSignIsZero)
{
    auto& sim = on_usb(qmsim::TerminalKind::Legacy);
    sim.terminal().env.clear();
    char out[20] = {};
    EXPECT_EQ(qm::get_ver(1, out), 0);   // refused: no such value
}

// getverfile writes 20 bytes into "version" even when no terminal answers.
TEST_F(VersionTest, VersionFileIsWrittenEvenWithoutTerminal)
{
    ScopedCwd cwd(folder());
    EXPECT_EQ(qm::getverfile(1), 119);
    std::ifstream in(folder() + "/version", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), Bytes(20, 0));

    on_com(1);
    EXPECT_EQ(qm::getverfile(1), 1);
    std::ifstream in2(folder() + "/version", std::ios::binary);
    Bytes expected(20, 0);
    std::string v = "Q5R15B";
    std::copy(v.begin(), v.end(), expected.begin());
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in2), {}), expected);
}

} // namespace
} // namespace qmtest
