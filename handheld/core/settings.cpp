#include "handheld/core/settings.h"

#include "handheld/core/outcome_log.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <strings.h>

namespace qm {

namespace {
std::string trimmed(const std::string& s)
{
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::optional<std::string> lookup(const std::string& section, const std::string& key, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        std::string t = trimmed(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            auto close = t.find(']');
            std::string name = trimmed(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            in_section = strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (!in_section)
            continue;
        auto eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        if (strcasecmp(trimmed(t.substr(0, eq)).c_str(), key.c_str()) == 0) {
            std::string v = trimmed(t.substr(eq + 1));
            // A value in matching quotes loses them, as the profile reader does.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}
} // namespace

std::string settings_path()
{
    std::string dir = module_directory();
    if (dir.size() > 200)
        return "QM5100.ini";
    if (!dir.empty() && dir.back() == '/')
        return dir + "QM5100.ini";
    return dir + "/QM5100.ini";
}

std::string read_profile_string(const std::string& section, const std::string& key, const std::string& def,
                                const std::string& path)
{
    auto v = lookup(section, key, path);
    return v ? *v : def;
}

int read_profile_int(const std::string& section, const std::string& key, int def, const std::string& path)
{
    auto v = lookup(section, key, path);
    if (!v)
        return def;
    // Leading decimal digits only; no digits gives 0.
    return static_cast<int>(std::strtol(v->c_str(), nullptr, 10));
}

bool profile_has_key(const std::string& section, const std::string& key, const std::string& path)
{
    return lookup(section, key, path).has_value();
}

} // namespace qm
