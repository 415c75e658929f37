// The legacy terminal's commands: greeting, put, get, ls, del, the clock, status, setenv.
#include "handheld/sim/command_tables.h"
#include "handheld/sim/legacy_stream.h"

#include <fnmatch.h>

namespace qmsim {

namespace {

std::string trim(std::string s)
{
    // For a text of spaces only, this erase already empties the string; the next one then starts
    // at npos + 1, which is 0, and has nothing to remove.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void put_le(std::vector<std::uint8_t>& v, size_t at, std::uint32_t x, int width)
{
    // Low byte first: 0x9478 with width 2 is stored as 78 94. The caller must make sure that at +
    // width lies within v.
    for (int i = 0; i < width; ++i)
        v[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

const RegisterLegacy put("put", [](LegacyStream& s, const std::string&) {
    s.ack();
    auto header = s.receive(28);
    std::string name(reinterpret_cast<const char*>(header.data()), 20);
    // Going through c_str() cuts the name at its first zero byte. The 20-byte field may have none;
    // the string's own terminator then ends it.
    name = name.c_str();
    // The size arrives high byte first in bytes 24-27, whereas the header that data_out sends has
    // it low byte first at the same place.
    std::uint32_t size = (static_cast<std::uint32_t>(header[24]) << 24) | (header[25] << 16) | (header[26] << 8) | header[27];
    s.ack();
    auto data = s.data_in(size);
    auto& t = s.terminal();
    // The lock is taken only after the transfer, so it is not held while waiting for the line. If
    // data_in throws, an existing file of that name keeps its content.
    std::lock_guard lock(t.mutex());
    t.files[name] = std::move(data);
});

const RegisterLegacy get("get", [](LegacyStream& s, const std::string& args) {
    auto& t = s.terminal();
    std::string name = trim(args);
    std::vector<std::uint8_t> data;
    {
        std::lock_guard lock(t.mutex());
        auto it = t.files.find(name);
        if (it == t.files.end()) {
            s.refuse(5);
            return;
        }
        // Copied so that the transfer can run after the lock is released.
        data = it->second;
    }
    s.ack();
    s.data_out(data);
});

const RegisterLegacy list("ls", [](LegacyStream& s, const std::string& args) {
    auto& t = s.terminal();
    std::string pattern = trim(args);
    std::vector<std::uint8_t> entries;
    {
        std::lock_guard lock(t.mutex());
        for (const auto& [name, data] : t.files) {
            // "*.*" selects every file, also names without a dot, which fnmatch would reject. A
            // bare "ls" gives an empty pattern, which matches no file that has a name.
            if (pattern != "*.*" && fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
                continue;
            // The name starts at byte 2 and takes at most 19 characters, so byte 21 stays zero and
            // ends it. The size is in bytes 28-31.
            std::vector<std::uint8_t> e(32, 0);
            std::copy_n(name.begin(), std::min<size_t>(name.size(), 19), e.begin() + 2);
            put_le(e, 22, 0x9478, 2);   // 09:35:12
            put_le(e, 24, 0x1A65, 2);   // 2013-03-05
            put_le(e, 28, static_cast<std::uint32_t>(data.size()), 4);
            entries.insert(entries.end(), e.begin(), e.end());
        }
    }
    if (t.faults.legacy_list_size) {
        // Cuts the list or fills it with zeros. The header announces the changed size, so a value
        // that is no multiple of 32 gives the library a broken last entry.
        entries.resize(static_cast<size_t>(*t.faults.legacy_list_size), 0);
    }
    s.ack();
    s.data_out(entries);
});

const RegisterLegacy del("del", [](LegacyStream& s, const std::string& args) {
    auto& t = s.terminal();
    std::lock_guard lock(t.mutex());
    // erase returns the number of removed keys, so 0 means that there was no such file.
    if (t.files.erase(trim(args)) == 0) {
        s.refuse(5);
        return;
    }
    s.ack();
});

const RegisterLegacy set_clock("setdatetime", [](LegacyStream& s, const std::string& args) {
    auto& t = s.terminal();
    {
        std::lock_guard lock(t.mutex());
        t.clock_set = args;
    }
    s.ack();
});

const RegisterLegacy get_clock("getdatetime", [](LegacyStream& s, const std::string&) {
    s.ack();
    // A fixed text of 17 characters; a clock set by "setdatetime" does not show up here.
    std::string text = "13-03-05 09:35:12";
    s.data_out(std::vector<std::uint8_t>(text.begin(), text.end()));
});

const RegisterLegacy status("status", [](LegacyStream& s, const std::string&) {
    auto& t = s.terminal();
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard lock(t.mutex());
        reply = t.status_reply;
    }
    // An empty status_reply stands for the default answer of 172 zero bytes.
    if (reply.empty())
        reply.assign(172, 0);
    s.ack();
    s.data_out(reply);
});

const RegisterLegacy setenv_cmd("setenv", [](LegacyStream& s, const std::string& args) {
    auto& t = s.terminal();
    // The first "=" divides name and value, so "A=B=C" stores "B=C" under "A". Without a "=" the
    // command is a query, answered as "name=value", or with refusal 5 for an unknown name.
    auto eq = args.find('=');
    if (eq != std::string::npos) {
        {
            std::lock_guard lock(t.mutex());
            t.env[args.substr(0, eq)] = args.substr(eq + 1);
        }
        s.ack();
        return;
    }
    std::string reply;
    {
        std::lock_guard lock(t.mutex());
        auto it = t.env.find(trim(args));
        if (it == t.env.end()) {
            s.refuse(5);
            return;
        }
        reply = it->first + "=" + it->second;
    }
    s.ack();
    s.data_out(std::vector<std::uint8_t>(reply.begin(), reply.end()));
});

} // namespace

void run_legacy_terminal(LegacyStream& stream, const std::atomic<bool>& stop)
{
    auto& t = stream.terminal();
    for (;;) {
        try {
            // Set before each line, so that a serial stream waits for the next command without the
            // 2000 limit it uses within an exchange.
            stream.idle = true;
            std::string line = stream.receive_line();
            // The line has been consumed but is neither answered nor recorded.
            if (t.faults.silent)
                continue;
            // The greeting is answered before the table is consulted, so it does not appear in
            // t.commands and the refusal fault does not affect it.
            if (line == "g") {
                stream.send({'I', '\'', 'm', ' ', 'V', '6', 'Q', '3', ' ', 'Q', 'M', '5', '1', '0', '0', 0});
                continue;
            }
            {
                std::lock_guard lock(t.mutex());
                // Recorded before the lookup, so refused and unknown commands are listed too.
                t.commands.push_back(line);
            }
            auto space = line.find(' ');
            // Without a space, find gives npos and the whole line is the word.
            std::string word = line.substr(0, space);
            std::string args = space == std::string::npos ? std::string() : line.substr(space + 1);
            auto& table = legacy_table();
            auto it = table.find(word);
            // Tested before the unknown-word case, so the configured code wins over 5 for any
            // word.
            if (t.faults.legacy_refusal) {
                stream.refuse(*t.faults.legacy_refusal);
                continue;
            }
            if (it == table.end()) {
                stream.refuse(5);
                continue;
            }
            it->second(stream, args);
        } catch (const SimAbort&) {
            // An abandoned exchange may leave bytes behind that would be read as the start of the
            // next command. The stop flag and gone() are looked at only here; after a finished
            // command the loop goes straight back to waiting.
            stream.reset();
            if (stop || stream.gone())
                return;
        }
    }
}

} // namespace qmsim
