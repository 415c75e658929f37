/*
 * Turns a dBASE table into sorted key files, one for each field listed in the settings, and passes
 * them to the download. send_dbf_indexes reads the settings, then loads the table, builds a file
 * and sends it, field by field. Loading has to come first: it opens the table and sets the record
 * count, lengths and number width that extraction and writing depend on. The table stays open
 * until the next load or the end of the object.
 */
#include "handheld/core/dbf_index.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <numeric>

namespace qm {

namespace {

constexpr std::uint32_t kWideTableRecords = 0xA000;  // from here on record numbers take 4 bytes
constexpr std::size_t kRecordsPerRead = 500;
constexpr int kHotBytes = 16384;

// Bytes are placed lowest first whatever the PC's own order is: 0xA000 becomes 00 A0. The vector
// must already be long enough.
void put16(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x)
{
    v[at] = x & 0xFF;
    v[at + 1] = (x >> 8) & 0xFF;
}
void put32(std::vector<unsigned char>& v, std::size_t at, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

}  // namespace

dbf_indexer::~dbf_indexer() { clear(); }

// pick, hot and index32 are left alone, so the settings survive a reload for the next field.
void dbf_indexer::clear()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    fields.clear();
    entry_count = 0;
}

bool dbf_indexer::load_dbf(const std::string& path)
{
    clear();
    if (path.size() > 211) return false;
    table_path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    return read_dbf_header();
}

bool dbf_indexer::read_dbf_header()
{
    unsigned char head[32];
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0 || std::fread(head, 1, 32, file_) != 32) return false;
    dbase::DbfHeader h;
    dbase::parseHeader(head, h);
    record_count = h.recordCount;
    // 40959 records give the 2-byte form and 40960 the 4-byte one, unless index32 forces the wide
    // form. The narrow form overwrites pick and hot, so their settings do not return on a later
    // load with the same object.
    if (record_count >= kWideTableRecords || index32 != 0) {
        number_width = 4;
    } else {
        number_width = 2;
        pick = 0;  // the 2-byte form has neither a pick nor a hot table
        hot = 0;
    }
    record_length = h.recordLength;
    if (record_length > 9999) return false;
    header_length = h.headerLength;
    if (header_length > 4000) return false;

    if (!fixed_date_text.empty()) {
        date_text = fixed_date_text;
    } else {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        date_text = buf;
    }

    // A header has 32 fixed bytes and 32 per field, and the division drops a closing remainder:
    // length 129 gives 97 / 32 = 3 fields. The read continues right behind the first 32 bytes.
    const std::size_t count = header_length >= 32 ? (header_length - 32) / 32 : 0;
    std::vector<unsigned char> desc(count * 32);
    if (count && std::fread(desc.data(), 1, desc.size(), file_) != desc.size()) return false;
    fields = dbase::parseFields(desc.data(), desc.size());
    return true;
}

// Needs key_width_, which build_index_file sets before it sorts. The record number behind the key
// takes no part in the comparison.
bool dbf_indexer::key_less(const unsigned char* a, const unsigned char* b) const
{
    return std::memcmp(a, b, key_width_) < 0;
}

// Reads the table in batches and keeps one record, then passes over the next pick records. Record
// numbers count from 0 and are stored lowest byte first behind the key.
bool dbf_indexer::extract_keys(int k, std::vector<unsigned char>& out)
{
    if (k < 0 || std::size_t(k) >= fields.size() || !file_) return false;
    const dbase::DbfField& f = fields[k];
    const std::size_t width = f.length + number_width;
    // A field reaching past its record would make append read outside the batch.
    if (record_length == 0 || f.offset + f.length > record_length) return false;
    // A header that claims more records than the file holds fails here, before the entry
    // block is reserved (a damaged count would otherwise ask for gigabytes).
    if (fseeko(file_, 0, SEEK_END) != 0) return false;
    const long long file_bytes = ftello(file_);
    if (file_bytes < 0 ||
        std::uint64_t(header_length) + std::uint64_t(record_count) * record_length > std::uint64_t(file_bytes))
        return false;
    if (std::fseek(file_, header_length, SEEK_SET) != 0) return false;

    out.clear();
    out.reserve(width * record_count);
    entry_count = 0;
    std::vector<unsigned char> batch(kRecordsPerRead * record_length);
    int counter = 0;
    bool lastTaken = false;
    auto append = [&](const unsigned char* rec, std::uint32_t number) {
        out.insert(out.end(), rec + f.offset, rec + f.offset + f.length);
        for (int i = 0; i < number_width; ++i) out.push_back((number >> (8 * i)) & 0xFF);
        ++entry_count;
    };
    std::uint32_t number = 0;
    std::vector<unsigned char> lastRecord;
    while (number < record_count) {
        const std::size_t n = std::min<std::size_t>(kRecordsPerRead, record_count - number);
        if (std::fread(batch.data(), record_length, n, file_) != n) return false;
        for (std::size_t i = 0; i < n; ++i, ++number) {
            const unsigned char* rec = batch.data() + i * record_length;
            lastTaken = counter == 0;
            if (lastTaken) append(rec, number);
            if (++counter > pick) counter = 0;
        }
        if (number == record_count) lastRecord.assign(batch.data() + (n - 1) * record_length, batch.data() + n * record_length);
    }
    // Thinning must not lose the end of the table: with pick = 2 and 8 records, the loop takes 0,
    // 3 and 6, and record 7 is added here.
    if (pick != 0 && record_count > 0 && !lastTaken) append(lastRecord.data(), record_count - 1);
    return true;
}

bool dbf_indexer::build_index_file(const std::string& index_path, const std::string& table_name, int k)
{
    if (k < 0 || std::size_t(k) >= fields.size()) return false;
    key_width_ = fields[k].length;
    const std::size_t width = key_width_ + number_width;
    std::vector<unsigned char> entries;
    if (!extract_keys(k, entries)) return false;

    // Sort references, then copy once into sorted order.
    std::vector<std::uint32_t> order(entry_count);
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so entries with equal keys stay in record order.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return key_less(entries.data() + a * width, entries.data() + b * width);
    });
    std::vector<unsigned char> sorted(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        std::memcpy(sorted.data() + i * width, entries.data() + order[i] * width, width);

    std::FILE* out = std::fopen(index_path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    // Failures are gathered in ok, so the writing steps need no check of their own and the result
    // is given at the end.
    auto write = [&](const void* p, std::size_t n) {
        if (n && std::fwrite(p, 1, n, out) != n) ok = false;
    };

    std::vector<unsigned char> tail(28, 0);  // the 4-byte form's fields from offset 44
    if (number_width == 2) {
        // The blank-filled head has the name right-aligned in its first 20 bytes ("data.dbf"
        // starts at 12), the date at 20 and the entry width, record number included, at 36.
        std::vector<unsigned char> head(38, ' ');
        const std::string name = table_name.substr(0, 20);
        std::memcpy(head.data() + 20 - name.size(), name.data(), name.size());
        std::memcpy(head.data() + 20, date_text.data(), std::min<std::size_t>(10, date_text.size()));
        put16(head, 36, std::uint32_t(width));
        write(head.data(), head.size());
    } else {
        // Here the name is left-aligned at 4 and the date starts at 28. With the 28 bytes of tail
        // behind it, the entries begin at offset 72. The width stored in tail is that of the key
        // alone.
        std::vector<unsigned char> head(44, 0);
        head[0] = '3';
        head[1] = '2';
        put16(head, 2, 1);
        const std::string name = table_name.substr(0, 24);
        std::memcpy(head.data() + 4, name.data(), name.size());
        std::memcpy(head.data() + 28, date_text.data(), std::min<std::size_t>(10, date_text.size()));
        write(head.data(), head.size());
        put32(tail, 0, record_count);
        put32(tail, 4, entry_count);
        put32(tail, 8, 3u | (pick != 0 ? 0x400u : 0u));
        put16(tail, 12, std::uint32_t(key_width_));
        write(tail.data(), tail.size());
    }
    write(sorted.data(), sorted.size());

    // The sample step is at least 1, or an index with fewer entries than one sample holds
    // would never finish; an index without entries gets no hot table.
    if (ok && hot != 0 && number_width == 4 && entry_count > 0) {
        // Samples are spaced to fill about kHotBytes. A 10-byte key makes 14-byte samples, so per
        // is 1170, and 50000 entries give a step of 42.
        const std::uint32_t per = std::uint32_t(kHotBytes / width);
        const std::uint32_t step = std::max<std::uint32_t>(1, per ? entry_count / per : entry_count);
        std::vector<std::uint32_t> positions;
        // Stops short of the last entry, which is then added once, so the samples span the whole
        // index without a duplicate.
        for (std::uint32_t p = 0; p < entry_count - 1; p += step) positions.push_back(p);
        positions.push_back(entry_count - 1);
        std::vector<unsigned char> samples(positions.size() * width);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            unsigned char* s = samples.data() + i * width;
            std::memcpy(s, sorted.data() + positions[i] * width, key_width_);
            // A sample carries the entry's position in the sorted list, not a record number.
            for (int b = 0; b < 4; ++b) s[key_width_ + b] = (positions[i] >> (8 * b)) & 0xFF;
        }
        // The samples follow the entries, so their offset is known only now. tail is completed and
        // written over its first copy at 44; its size is unchanged, so the entries behind it are
        // not touched.
        const long hotOffset = std::ftell(out);
        write(samples.data(), samples.size());
        put32(tail, 8, 3u | (pick != 0 ? 0x400u : 0u) | 0x100u);
        put16(tail, 14, std::uint32_t(positions.size()));
        put32(tail, 16, std::uint32_t(hotOffset));
        if (std::fseek(out, 44, SEEK_SET) != 0) ok = false;
        write(tail.data(), tail.size());
    }
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

std::string index_file_name(const std::string& table_name, int field)
{
    std::string stem = table_name.substr(0, 20);
    // The min keeps a name shorter than 4 characters from wrapping the size; its stem becomes
    // empty.
    stem.resize(stem.size() - std::min<std::size_t>(4, stem.size()));
    return stem + ".id" + std::to_string(field);
}

}  // namespace qm

// ---- building and sending the files QM5100.ini asks for ----

#include "handheld/core/esc_transfer.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/path_helpers.h"
#include "handheld/core/settings.h"

namespace qm {

namespace {

// Settings values are read as at most 18 characters of text.
std::string setting_text(const std::string& section, const std::string& key)
{
    // The cut also applies to the list of fields, so entries beyond 18 characters are not seen.
    return read_profile_string(section, key, "").substr(0, 18);
}

int setting_int(const std::string& section, const std::string& key, int def)
{
    if (!profile_has_key(section, key)) return def;
    // The default covers a missing key only; a key whose text is not a number gives 0.
    return int(std::strtol(setting_text(section, key).c_str(), nullptr, 10));
}

}  // namespace

int send_dbf_indexes(int port, const char* table_path)
{
    const std::string path = table_path ? table_path : "";
    const std::string table = split_path(path).name;
    const std::string dir = module_directory();
    if (dir.size() > 200) return -1;

    dbf_indexer ix;
    ix.pick = setting_int(table, "pick", 0);
    ix.hot = setting_int(table, "hot", 1);
    ix.index32 = setting_int(table, "index32", 0);
    const std::string list = setting_text("index", table);
    // A table with no fields listed gives -1, the same as a failure.
    if (list.empty()) return -1;

    int sent = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // Field numbers count from 0. strtol skips leading blanks, so "1, 2" works, and an empty
        // item means field 0.
        const int field = int(std::strtol(item.c_str(), nullptr, 10));
        if (!ix.load_dbf(path)) return -1;
        const std::string index_path = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + index_file_name(table, field);
        // A failure here gives -1 even when files for earlier fields have already been handed to
        // the download.
        if (!ix.build_index_file(index_path, table, field)) return -1;
        if (port == kUsbPort)
            download_usb(index_path.c_str());
        else
            download_com(port, index_path.c_str());
        ++sent;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return sent;
}

}  // namespace qm
