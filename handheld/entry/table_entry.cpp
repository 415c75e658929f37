// Exported numbered-table commands, the boot-loader download and the text-to-table conversion.
#include "handheld/core/table_commands.h"
#include "handheld/core/text_to_dbf.h"
#include "handheld/entry/qm5100_api.h"

extern "C" {

// Takes no port, unlike down_psd_new, so a caller cannot choose one through this entry.
std::int32_t down_psd(const char* password) { return qm::down_psd(password); }

std::int32_t down_psd_new(std::int32_t port, const char* password) { return qm::down_psd_new(port, password); }

std::int32_t down_prg(const char* path) { return qm::down_prg(path); }

// The table is addressed by number and no port is given; up_dbf takes the same pair, and del_dbf
// needs the number alone.
std::int32_t down_dbf(const char* path, std::int32_t number) { return qm::down_dbf(path, number); }

std::int32_t up_dbf(const char* path, std::int32_t number) { return qm::up_dbf(path, number); }

std::int32_t del_dbf(std::int32_t number) { return qm::del_dbf(number); }

std::int32_t bbug(std::int32_t port, const char* path, std::int32_t end_mode) { return qm::bbug(port, path, end_mode); }

// separator arrives as a 32-bit integer, not a char, and is forwarded without narrowing or a range
// check at this level.
std::int32_t txttodbf(const char* text_path, const char* table_path, std::int32_t separator)
{
    return qm::txttodbf(text_path, table_path, separator);
}

}
