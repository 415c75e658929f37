#pragma once
// QM5100.ini beside the library: private-profile style reading (sections and keys
// without regard to case).
#include <string>

namespace qm {

// module_directory() + "/QM5100.ini".
std::string settings_path();

// A value of QM5100.ini, or the default when the file, section or key is missing.
std::string read_profile_string(const std::string& section, const std::string& key,
                                const std::string& def, const std::string& path = settings_path());
// The leading decimal integer of the value (Windows GetPrivateProfileInt rules).
int read_profile_int(const std::string& section, const std::string& key, int def,
                     const std::string& path = settings_path());
// Whether the key is present at all.
bool profile_has_key(const std::string& section, const std::string& key,
                     const std::string& path = settings_path());

} // namespace qm
