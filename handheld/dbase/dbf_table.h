#pragma once
// dBASE III tables (.dbf) as the handheld terminals and their exchange files use them.
// Plain C++ on purpose: the terminal library and ravik's handheld exchange share it.
// Texts are raw bytes (GBK in this system); callers convert at their boundary.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbase {

class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DbfDate {
    int year = 0, month = 0, day = 0;
    static DbfDate today();  // local date
};

struct DbfField {
    std::string name;        // without its zero padding
    char type = 'C';         // C, N, F, D, L, M
    std::uint8_t length = 0;
    std::uint8_t decimals = 0;
    std::uint32_t offset = 0;  // within the record; the first field is at 1, after the deletion flag
};

struct DbfHeader {
    std::uint8_t version = 0x03;
    DbfDate lastUpdate;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
};

// Parses the 32-byte header and the field descriptors that follow it. The descriptor count is
// (header length - 32) / 32, ending early at the 0x0D terminator. Returns nothing when the bytes
// are too short for what the header announces.
bool parseHeader(const unsigned char* head32, DbfHeader& out);
std::vector<DbfField> parseFields(const unsigned char* descriptors, std::size_t size);

// One table file, opened for reading or for reading and writing.
class DbfTable {
public:
    DbfTable() = default;
    ~DbfTable();
    DbfTable(DbfTable&& other) noexcept;
    DbfTable& operator=(DbfTable&& other) noexcept;
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    static DbfTable open(const std::string& path, bool writable = false);
    // A new table with these fields and no records (offsets are computed here).
    static DbfTable create(const std::string& path, const std::vector<DbfField>& fields,
                           DbfDate date = DbfDate::today());
    // Copies the template's header and fields into a new table with no records.
    static DbfTable createFromTemplate(const std::string& templatePath, const std::string& path,
                                       DbfDate date = DbfDate::today());

    bool isOpen() const { return file_ != nullptr; }
    void close();

    const DbfHeader& header() const { return header_; }
    const std::vector<DbfField>& fields() const { return fields_; }
    std::uint32_t recordCount() const { return header_.recordCount; }
    // Field number by name, letter case ignored; -1 when there is none.
    int fieldIndex(const std::string& name) const;

    // Whole record, deletion flag included.
    std::string rawRecord(std::uint32_t index) const;
    bool isDeleted(std::uint32_t index) const;
    // The field's bytes exactly as stored.
    std::string rawValue(std::uint32_t index, int field) const;
    // Character fields lose trailing blanks, the others leading and trailing blanks.
    std::string value(std::uint32_t index, int field) const;
    std::string value(std::uint32_t index, const std::string& fieldName) const;
    // Numeric value of an N or F field; nothing when blank or unreadable.
    std::optional<double> number(std::uint32_t index, const std::string& fieldName) const;

    // A record under construction: every field blank until set.
    class Record {
    public:
        explicit Record(const DbfTable& table);
        Record& set(const std::string& fieldName, const std::string& text);
        Record& setNumber(const std::string& fieldName, double v);
        // The whole record as already laid out (deletion flag first); its length must match.
        Record& setBytes(const std::string& record);
        const std::string& bytes() const { return bytes_; }
    private:
        friend class DbfTable;
        const DbfTable* table_;
        std::string bytes_;
    };
    Record newRecord() const { return Record(*this); }
    void append(const Record& record, DbfDate date = DbfDate::today());
    void update(std::uint32_t index, const std::string& fieldName, const std::string& text,
                DbfDate date = DbfDate::today());
    void updateNumber(std::uint32_t index, const std::string& fieldName, double v,
                      DbfDate date = DbfDate::today());

    // Field contents as written: text left-aligned and cut to the width (never inside a GBK character), numbers right-aligned
    // with the field's decimals (asterisks when they do not fit, as dBASE writes them).
    static std::string formatText(const DbfField& f, const std::string& text);
    static std::string formatNumber(const DbfField& f, double v);

private:
    const DbfField& fieldByName(const std::string& name) const;
    const DbfField& fieldAt(int field) const;
    void writeHeader(DbfDate date);
    void writeAt(std::uint64_t pos, const void* data, std::size_t n);
    std::string readAt(std::uint64_t pos, std::size_t n) const;
    void requireWritable() const;

    std::FILE* file_ = nullptr;
    bool writable_ = false;
    std::string path_;
    DbfHeader header_;
    std::vector<DbfField> fields_;
};

}  // namespace dbase
