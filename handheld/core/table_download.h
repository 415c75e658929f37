#pragma once
// Table download with its index files, and the terminal software update by firmware version.
#include <string>
#include <vector>

namespace qm {

int downfile(int port, const char* file);
int downtofile(int port, const char* file, const char* device_name);

// Sends the program and data files QM5100.ini names for the terminal's version.
int update_device_software(int port);
// A value of QM5100.ini that counts as set (longer than 3 characters).
bool read_update_setting(const std::string& section, const std::string& key, std::string* output);
// Sends every file listed in the section named by the version's first two characters.
int download_section_files(const std::string& two_characters);

// The "key=value" lines of a QM5100.ini section in file order (at most 10240 bytes of them);
// nothing when the section is missing.
std::vector<std::string> read_profile_section(const std::string& section);

}  // namespace qm
