#pragma once
// Sorted key files that the terminal uses to look records up in the dBASE tables it receives.
// The PC builds one file per indexed field (2-byte or 4-byte record-number form) and downloads it
// ahead of the table.

#include "handheld/dbase/dbf_table.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qm {

class dbf_indexer {
public:
    // Settings of the table's section in QM5100.ini.
    int pick = 0;
    int hot = 1;
    int index32 = 0;

    dbf_indexer() = default;
    ~dbf_indexer();
    dbf_indexer(const dbf_indexer&) = delete;
    dbf_indexer& operator=(const dbf_indexer&) = delete;

    bool load_dbf(const std::string& table_path);
    bool read_dbf_header();
    // Entries of field k (key bytes + record number) in file order.
    bool extract_keys(int k, std::vector<unsigned char>& out);
    bool build_index_file(const std::string& index_path, const std::string& table_name, int k);
    // Order of two entries: their keys as unsigned bytes over the full key width.
    bool key_less(const unsigned char* a, const unsigned char* b) const;

    void clear();

    // "YYYY/MM/DD" of the current UTC date, taken when the header is read; tests may pin it.
    std::string date_text;
    std::string fixed_date_text;

    std::uint32_t record_count = 0;
    std::uint16_t record_length = 0;
    std::uint16_t header_length = 0;
    int number_width = 2;
    std::uint32_t entry_count = 0;
    std::vector<dbase::DbfField> fields;

private:
    std::string table_path_;
    std::FILE* file_ = nullptr;
    int key_width_ = 0;
};

// "data.dbf" + field 1 -> "data.id1" (the table's name cut to 20 characters, without its
// last 4 characters).
std::string index_file_name(const std::string& table_name, int field);

// Builds and downloads the index files that QM5100.ini asks for; the number sent, or -1.
int send_dbf_indexes(int port, const char* table_path);

}  // namespace qm
