#include "handheld/core/table_download.h"

#include "handheld/core/dbf_index.h"
#include "handheld/core/esc_link.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/result_codes.h"
#include "handheld/core/settings.h"
#include "handheld/core/version.h"

#include <fstream>
#include <strings.h>

namespace qm {

namespace {

std::string trimmed(const std::string& s)
{
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

int download_by_port(int port, const std::string& path)
{
    return port == kUsbPort ? download_usb(path.c_str()) : download_com(port, path.c_str());
}

const char* link_suffix(int port) { return port == kUsbPort ? "-usb" : "-com"; }

}  // namespace

std::vector<std::string> read_profile_section(const std::string& section)
{
    std::vector<std::string> lines;
    std::ifstream in(settings_path(), std::ios::binary);
    if (!in) return lines;
    std::string line;
    bool inside = false, found = false;
    std::size_t bytes = 0;
    while (std::getline(in, line)) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            const auto close = t.find(']');
            const std::string name = trimmed(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inside = strcasecmp(name.c_str(), section.c_str()) == 0;
            found = found || inside;
            continue;
        }
        if (!inside) continue;
        bytes += t.size() + 1;
        if (bytes > 10240) break;
        lines.push_back(t);
    }
    (void)found;
    return lines;
}

bool read_update_setting(const std::string& section, const std::string& key, std::string* output)
{
    std::string v = read_profile_string(section, key, "").substr(0, 253);
    if (output) *output = v;
    return v.size() > 3;
}

int download_section_files(const std::string& two)
{
    const std::vector<std::string> lines = read_profile_section(two);
    bool any = false;
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string path = trimmed(line.substr(eq + 1));
        if (path.size() >= 255) continue;
        any = true;
        // Every file the section lists goes over the USB link.
        if (download_usb(path.c_str()) != kOk) return 1;
    }
    return any ? 1 : 0;
}

int update_device_software(int port)
{
    char version[255] = {};
    const int r = get_ver(port, version, sizeof version);
    if (r != kOk) return r;
    const std::string whole = version;
    const std::string four = whole.substr(0, 4);
    const std::string two = whole.substr(0, 2);

    if (download_section_files(two) == 1) return kOk;

    std::string file;
    if (read_update_setting("PROGRAM", whole, &file) || read_update_setting("PROGRAM", four, &file)) {
        const int result = download_by_port(port, file);
        log_result(std::string("down-versionProg") + link_suffix(port), result);
        return result;
    }
    if (!read_update_setting("PROGRAM", two, &file)) return kOk;
    int result = download_by_port(port, file);
    log_result(std::string("down-Program") + link_suffix(port), result);
    if (result != kOk) return result;
    if (!read_update_setting("DATA", two, &file)) return kOk;
    result = download_by_port(port, file);
    log_result(std::string("down-Data") + link_suffix(port), result);
    return result;
}

int downfile(int port, const char* file)
{
    const std::string path = file ? file : "";
    log_result("downfile-usb:" + path, kOk);
    const int found = detect_port();
    if (found == kNoTerminal) return kNoTerminal;
    send_dbf_indexes(found, path.c_str());
    update_device_software(found);
    int result;
    if (found == kUsbPort) {
        result = download_usb(path.c_str());
        log_result("downfile-usb", result);
    } else {
        result = download_com(found, path.c_str());
        log_result("downfile-com", result);
    }
    return result;
}

int downtofile(int port, const char* file, const char* device_name)
{
    const std::string path = file ? file : "";
    log_result("downtofile-usb:" + path, kOk);
    const int found = detect_port();
    if (found == kNoTerminal) return kNoTerminal;
    send_dbf_indexes(found, path.c_str());
    const int update = update_device_software(found);
    if (update != kOk) return update;
    int result;
    if (found == kUsbPort) {
        result = download_usb_named(path.c_str(), device_name);
        log_result("downtofile-usb", result);
    } else {
        result = download_com_named(found, path.c_str(), device_name);
        log_result("downtofile-com", result);
    }
    return result;
}

}  // namespace qm
