/*
 * Reads and writes dBASE III tables directly in the file, keeping only the header and the field
 * list in memory. open and create build that state, and record positions are computed from its
 * header length and record length. Each change writes its data first and then the header with the
 * new date. Records are built as full-length byte strings, so fixed-width formatting decides what
 * fits. Errors are thrown as DbfError, and the table's destructor closes the file.
 */
#include "handheld/dbase/dbf_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/types.h>

namespace dbase {

namespace {

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
void put16(unsigned char* p, std::uint16_t v) { p[0] = v & 0xFF; p[1] = v >> 8; }
void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Trailing spaces and zero bytes are both treated as padding. Leading spaces go only on request,
// since they may belong to a character value.
std::string trimmed(const std::string& s, bool leading)
{
    std::size_t b = 0, e = s.size();
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    if (leading)
        while (b < e && s[b] == ' ') ++b;
    return s.substr(b, e - b);
}

}  // namespace

DbfDate DbfDate::today()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Decodes without judging: it returns true for any 32 bytes, and open() does the checks on the
// lengths.
bool parseHeader(const unsigned char* h, DbfHeader& out)
{
    out.version = h[0];
    // dBASE counts the year from 1900 (126 is 2026); some programs write the year of the century
    // (26). Years below 80 are this century either way.
    out.lastUpdate = {h[1] < 80 ? 2000 + h[1] : 1900 + h[1], h[2], h[3]};
    out.recordCount = le32(h + 4);
    out.headerLength = le16(h + 8);
    out.recordLength = le16(h + 10);
    return true;
}

std::vector<DbfField> parseFields(const unsigned char* d, std::size_t size)
{
    std::vector<DbfField> fields;
    // Byte 0 of a record is the deletion flag, so the first field starts at 1. Each offset is the
    // sum of the lengths before it, because the descriptors' own offsets are not read.
    std::uint32_t offset = 1;
    // Only whole 32-byte descriptors are taken. The list ends at the 0x0D mark or when fewer than
    // 32 bytes remain.
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
        const unsigned char* p = d + at;
        if (p[0] == 0x0D) break;
        DbfField f;
        // A name that fills all 11 bytes has no terminator, so the length has to be bounded.
        f.name.assign(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 11));
        f.type = static_cast<char>(p[11]);
        f.length = p[16];
        f.decimals = p[17];
        f.offset = offset;
        offset += f.length;
        fields.push_back(std::move(f));
    }
    return fields;
}

DbfTable::~DbfTable() { close(); }

DbfTable::DbfTable(DbfTable&& o) noexcept { *this = std::move(o); }

DbfTable& DbfTable::operator=(DbfTable&& o) noexcept
{
    if (this != &o) {
        // The file held so far is closed first, and o.file_ is cleared below so that only one of
        // the two objects closes the moved file.
        close();
        file_ = o.file_;
        o.file_ = nullptr;
        writable_ = o.writable_;
        path_ = std::move(o.path_);
        header_ = o.header_;
        fields_ = std::move(o.fields_);
    }
    return *this;
}

void DbfTable::close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

DbfTable DbfTable::open(const std::string& path, bool writable)
{
    DbfTable t;
    // "r+b" needs an existing file and keeps its contents. If a later check throws, the destructor
    // of t closes the file.
    t.file_ = std::fopen(path.c_str(), writable ? "r+b" : "rb");
    if (!t.file_) throw DbfError("cannot open " + path);
    t.writable_ = writable;
    t.path_ = path;
    unsigned char head[32];
    if (std::fread(head, 1, 32, t.file_) != 32) throw DbfError("not a dBASE table: " + path);
    parseHeader(head, t.header_);
    // 33 is the 32-byte head plus at least the end mark; a smaller value would make the
    // subtraction below wrap or leave nothing to read. A record needs at least its deletion flag.
    if (t.header_.headerLength < 33 || t.header_.recordLength < 1)
        throw DbfError("not a dBASE table: " + path);
    std::string desc(t.header_.headerLength - 32, '\0');
    std::size_t got = std::fread(desc.data(), 1, desc.size(), t.file_);
    if (got != desc.size()) throw DbfError("dBASE header cut short: " + path);
    t.fields_ = parseFields(reinterpret_cast<const unsigned char*>(desc.data()), desc.size());
    // Every field must lie inside the record, or building and updating a record would reach
    // past it (into the next record on disk).
    for (const DbfField& f : t.fields_)
        if (std::uint64_t(f.offset) + f.length > t.header_.recordLength)
            throw DbfError("dBASE field " + f.name + " runs past the record length: " + path);
    return t;
}

DbfTable DbfTable::create(const std::string& path, const std::vector<DbfField>& fieldsIn, DbfDate date)
{
    if (fieldsIn.empty()) throw DbfError("a table needs at least one field");
    DbfTable t;
    std::uint32_t offset = 1;
    // Works on a copy, so the caller's offsets are ignored and replaced. Fields of length 8 and 5
    // get offsets 1 and 9, giving a record length of 14 and a header length of 32 + 64 + 1 = 97.
    for (DbfField f : fieldsIn) {
        if (f.name.empty() || f.name.size() > 10) throw DbfError("bad field name: " + f.name);
        f.offset = offset;
        offset += f.length;
        t.fields_.push_back(f);
    }
    if (offset > 0xFFFF) throw DbfError("record too long");
    t.header_.version = 0x03;
    t.header_.recordCount = 0;
    t.header_.headerLength = std::uint16_t(32 + 32 * t.fields_.size() + 1);
    t.header_.recordLength = std::uint16_t(offset);
    t.file_ = std::fopen(path.c_str(), "w+b");
    if (!t.file_) throw DbfError("cannot create " + path);
    t.writable_ = true;
    t.path_ = path;

    // The zero fill terminates the names, which were limited to 10 characters above, and clears
    // the unused descriptor bytes.
    std::string desc(32 * t.fields_.size() + 1, '\0');
    for (std::size_t i = 0; i < t.fields_.size(); ++i) {
        unsigned char* p = reinterpret_cast<unsigned char*>(desc.data()) + 32 * i;
        std::memcpy(p, t.fields_[i].name.data(), t.fields_[i].name.size());
        p[11] = static_cast<unsigned char>(t.fields_[i].type);
        p[16] = t.fields_[i].length;
        p[17] = t.fields_[i].decimals;
    }
    desc.back() = 0x0D;
    t.writeAt(32, desc.data(), desc.size());
    const char eof = 0x1A;
    t.writeAt(t.header_.headerLength, &eof, 1);
    // Must come after the writes above: writeHeader reads the first 32 bytes back, and they exist
    // only once the file has grown past them. The skipped gap reads as zeros.
    t.writeHeader(date);
    return t;
}

DbfTable DbfTable::createFromTemplate(const std::string& templatePath, const std::string& path, DbfDate date)
{
    std::string head;
    {
        DbfTable tpl = open(templatePath);
        // The header is copied byte for byte, so descriptor bytes that DbfField does not keep
        // survive as well. The template is closed again at the end of this block.
        head = tpl.readAt(0, tpl.header_.headerLength);
    }
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) throw DbfError("cannot create " + path);
    const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() && std::fputc(0x1A, f) != EOF;
    std::fclose(f);
    if (!ok) throw DbfError("cannot write " + path);
    // Opening the copy runs the usual header checks. It still carries the template's record count,
    // which is then set to 0.
    DbfTable t = open(path, true);
    t.header_.recordCount = 0;
    t.writeHeader(date);
    return t;
}

// Case is ignored, and with duplicate names the first field wins.
int DbfTable::fieldIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (sameName(fields_[i].name, name)) return int(i);
    return -1;
}

const DbfField& DbfTable::fieldByName(const std::string& name) const
{
    int i = fieldIndex(name);
    if (i < 0) throw DbfError("no field " + name);
    return fields_[i];
}

std::string DbfTable::readAt(std::uint64_t pos, std::size_t n) const
{
    if (!file_) throw DbfError("table not open");
    std::string buf(n, '\0');
    // A short read counts as an error, so callers always get exactly n bytes. The seek also
    // satisfies C's rule that a stream must be repositioned between writing and reading.
    if (fseeko(file_, off_t(pos), SEEK_SET) != 0 || std::fread(buf.data(), 1, n, file_) != n)
        throw DbfError("cannot read " + path_);
    return buf;
}

void DbfTable::writeAt(std::uint64_t pos, const void* data, std::size_t n)
{
    // Flushing here makes a write error surface in this call and not in a later one.
    if (fseeko(file_, off_t(pos), SEEK_SET) != 0 || std::fwrite(data, 1, n, file_) != n ||
        std::fflush(file_) != 0)
        throw DbfError("cannot write " + path_);
}

void DbfTable::requireWritable() const
{
    if (!file_ || !writable_) throw DbfError("table not open for writing: " + path_);
}

void DbfTable::writeHeader(DbfDate date)
{
    unsigned char head[32];
    // Bytes 12 to 31 are not modelled here, so they are taken from the file and written back
    // unchanged.
    std::string old = readAt(0, 32);
    std::memcpy(head, old.data(), 32);
    head[0] = header_.version;
    // The year is stored as an offset from 1900 in one byte: 2026 becomes 126, and years outside
    // 1900 to 2155 are clamped.
    head[1] = static_cast<unsigned char>(std::clamp(date.year - 1900, 0, 255));
    head[2] = static_cast<unsigned char>(date.month);
    head[3] = static_cast<unsigned char>(date.day);
    put32(head + 4, header_.recordCount);
    put16(head + 8, header_.headerLength);
    put16(head + 10, header_.recordLength);
    header_.lastUpdate = date;
    writeAt(0, head, 32);
}

std::string DbfTable::rawRecord(std::uint32_t index) const
{
    if (index >= header_.recordCount) throw DbfError("no record " + std::to_string(index));
    // With a header of 97 and records of 14 bytes, record 2 starts at 97 + 28 = 125. The 64-bit
    // cast keeps the product from wrapping in large tables.
    return readAt(header_.headerLength + std::uint64_t(index) * header_.recordLength, header_.recordLength);
}

bool DbfTable::isDeleted(std::uint32_t index) const { return rawRecord(index)[0] == '*'; }

const DbfField& DbfTable::fieldAt(int field) const
{
    if (field < 0 || std::size_t(field) >= fields_.size()) throw DbfError("no field number " + std::to_string(field));
    return fields_[std::size_t(field)];
}

std::string DbfTable::rawValue(std::uint32_t index, int field) const
{
    const DbfField& f = fieldAt(field);
    return readAt(header_.headerLength + std::uint64_t(index) * header_.recordLength + f.offset, f.length);
}

std::string DbfTable::value(std::uint32_t index, int field) const
{
    // Checked here because rawValue tests only the field number before it computes a position.
    if (index >= header_.recordCount) throw DbfError("no record " + std::to_string(index));
    return trimmed(rawValue(index, field), fieldAt(field).type != 'C');
}

std::string DbfTable::value(std::uint32_t index, const std::string& fieldName) const
{
    int i = fieldIndex(fieldName);
    if (i < 0) throw DbfError("no field " + fieldName);
    return value(index, i);
}

std::optional<double> DbfTable::number(std::uint32_t index, const std::string& fieldName) const
{
    std::string text = value(index, fieldName);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12a" gives no value, and neither do the asterisks
    // formatNumber writes on overflow.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

std::string DbfTable::formatText(const DbfField& f, const std::string& text)
{
    // Cut at a GBK character boundary: a lead byte (0x81-0xFE) and its trail byte stay together.
    std::size_t n = 0;
    while (n < text.size()) {
        // With a field length of 5 and three two-byte characters, n stops at 4, since a third
        // would need 6. The last byte is then padded with a space.
        const std::size_t step = static_cast<unsigned char>(text[n]) >= 0x81 && n + 1 < text.size() ? 2 : 1;
        if (n + step > f.length) break;
        n += step;
    }
    std::string out = text.substr(0, n);
    out.resize(f.length, ' ');
    return out;
}

std::string DbfTable::formatNumber(const DbfField& f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", int(f.length), int(f.decimals), v);
    std::string s = buf;
    // For length 5 with 2 decimals, 3.14159 becomes " 3.14", while 12345.678 needs 8 characters
    // and becomes "*****" rather than a cut, wrong number.
    if (s.size() > f.length) return std::string(f.length, '*');
    return s;
}

// All spaces means blank fields and a deletion flag that marks the record as live. The record
// keeps a pointer to its table, so the table must outlive it and stay at the same address.
DbfTable::Record::Record(const DbfTable& table) : table_(&table), bytes_(table.header_.recordLength, ' ') {}

DbfTable::Record& DbfTable::Record::setBytes(const std::string& record)
{
    if (record.size() != bytes_.size()) throw DbfError("record of the wrong length");
    bytes_ = record;
    return *this;
}

DbfTable::Record& DbfTable::Record::set(const std::string& fieldName, const std::string& text)
{
    const DbfField& f = table_->fieldByName(fieldName);
    // Numeric text is right-aligned: "42" in a field of 5 becomes "   42". The min keeps the
    // unsigned subtraction from wrapping when the text is longer; only its first bytes are then
    // kept.
    std::string v = f.type == 'N' || f.type == 'F'
                        ? std::string(f.length - std::min<std::size_t>(f.length, text.size()), ' ') +
                              text.substr(0, f.length)
                        : formatText(f, text);
    bytes_.replace(f.offset, f.length, v);
    return *this;
}

DbfTable::Record& DbfTable::Record::setNumber(const std::string& fieldName, double v)
{
    const DbfField& f = table_->fieldByName(fieldName);
    bytes_.replace(f.offset, f.length, formatNumber(f, v));
    return *this;
}

void DbfTable::append(const Record& record, DbfDate date)
{
    requireWritable();
    // The pointer comparison rejects records built for another table object, even one with the
    // same layout.
    if (record.table_ != this || record.bytes_.size() != header_.recordLength)
        throw DbfError("record of another table");
    std::string out = record.bytes_;
    out.push_back(0x1A);
    // The new record overwrites the old end mark and brings its own. The count is raised only
    // after this write succeeds, so a failed write leaves the record uncounted.
    writeAt(header_.headerLength + std::uint64_t(header_.recordCount) * header_.recordLength, out.data(), out.size());
    ++header_.recordCount;
    writeHeader(date);
}

void DbfTable::update(std::uint32_t index, const std::string& fieldName, const std::string& text, DbfDate date)
{
    requireWritable();
    if (index >= header_.recordCount) throw DbfError("no record " + std::to_string(index));
    // A scratch record does the padding and alignment; only this field's bytes are then written,
    // so the deletion flag and the other fields stay as they are on disk.
    Record r(*this);
    r.set(fieldName, text);
    const DbfField& f = fieldByName(fieldName);
    writeAt(header_.headerLength + std::uint64_t(index) * header_.recordLength + f.offset,
            r.bytes_.data() + f.offset, f.length);
    writeHeader(date);
}

void DbfTable::updateNumber(std::uint32_t index, const std::string& fieldName, double v, DbfDate date)
{
    const DbfField& f = fieldByName(fieldName);
    // The formatted text normally has the field's full width already, so set() adds no further
    // padding.
    update(index, fieldName, formatNumber(f, v), date);
}

}  // namespace dbase
