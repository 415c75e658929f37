#pragma once
// Helpers of the terminal command tests: byte strings, files, the outcome log, and
// terminals on each link.
#include "link_fixture.h"
#include "tests/support/byte_files.h"
#include "tests/support/child_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qmtest {

using ravik::test::runCommand;
using ravik::test::slurp;
using ravik::test::spit;

inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes bytes(std::initializer_list<int> b) { return Bytes(b.begin(), b.end()); }
inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// Whether a temporary file of `path` ("<path>.part…") is left beside it.
inline bool temporary_left(const std::string& path)
{
    const std::filesystem::path p(path);
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(p.filename().string() + ".part", 0) == 0)
            return true;
    return false;
}

// The n bytes that followed the last occurrence of marker in what the terminal received.
inline Bytes after(const Bytes& all, const Bytes& marker, std::size_t n)
{
    auto it = std::find_end(all.begin(), all.end(), marker.begin(), marker.end());
    if (it == all.end())
        return {};
    it += static_cast<long>(marker.size());
    return Bytes(it, it + static_cast<long>(std::min<std::size_t>(n, static_cast<std::size_t>(all.end() - it))));
}

// USB transfers the terminal received, in order.
inline std::vector<Bytes> usb_to_terminal(qmsim::Simulator& s)
{
    std::vector<Bytes> out;
    for (const auto& r : s.terminal().usb_records())
        if (r.dir == qmsim::Dir::ToTerminal)
            out.push_back(r.bytes);
    return out;
}

// The transfer that followed the first one equal to marker.
inline Bytes usb_after(qmsim::Simulator& s, const Bytes& marker)
{
    auto all = usb_to_terminal(s);
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == marker)
            return all[i + 1];
    return {};
}

enum class Link { SerialEsc, UsbEsc, SerialLegacy };

inline std::string link_name(const ::testing::TestParamInfo<Link>& info)
{
    switch (info.param) {
    case Link::SerialEsc: return "SerialEsc";
    case Link::UsbEsc: return "UsbEsc";
    default: return "SerialLegacy";
    }
}

class CommandTest : public LinkTest {
protected:
    qmsim::Simulator& on(Link link)
    {
        switch (link) {
        case Link::UsbEsc: return on_usb();
        case Link::SerialLegacy: return on_com(1, qmsim::TerminalKind::Legacy);
        default: return on_com(1);
        }
    }

    void put_file(qmsim::Simulator& s, const std::string& name, const std::string& content)
    {
        std::lock_guard lock(s.terminal().mutex());
        s.terminal().files[name] = bytes(content);
    }

    bool has_file(qmsim::Simulator& s, const std::string& name)
    {
        std::lock_guard lock(s.terminal().mutex());
        return s.terminal().files.count(name) != 0;
    }

    std::string log() const { return slurp(folder() + "/QXERR.DAT"); }
};

// Fake vendor libraries beside the library; each call they take is appended to a file, and
// QM_FAKE_<LIBRARY>_<ENTRY> sets what they answer.
class VendorTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        setenv("QM_FAKE_VENDOR_LOG", calls_path().c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& v : set_)
            unsetenv(v.c_str());
        unsetenv("QM_FAKE_VENDOR_LOG");
        CommandTest::TearDown();
    }
    void install(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const std::string flag = std::string("QM_FAKE_") + name + "_INSTALLED";
            setenv(flag.c_str(), "1", 1);
            set_.push_back(flag);
            std::filesystem::copy_file(std::string(QM_FAKE_VENDOR_DIR "/full/lib") + name + ".so",
                                       folder() + "/lib" + name + ".so");
        }
    }
    void answer(const std::string& library, const std::string& entry, int value)
    {
        const std::string name = "QM_FAKE_" + library + "_" + entry;
        setenv(name.c_str(), std::to_string(value).c_str(), 1);
        set_.push_back(name);
    }
    std::string calls_path() const { return folder() + "/vendor.log"; }
    std::string calls() const { return slurp(calls_path()); }

private:
    std::vector<std::string> set_;
};

} // namespace qmtest
