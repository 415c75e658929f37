#include "handheld/core/text_to_dbf.h"

#include "handheld/core/path_helpers.h"
#include "handheld/core/result_codes.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace qm {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One line as text mode gives it: CR LF (or a lone trailing CR) is removed. False at the
// end of the text; a last line without a line break still counts.
bool read_line(std::istream& in, std::string* line)
{
    if (!std::getline(in, *line)) {
        return false;
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

} // namespace

bool parse_field_line(const std::string& line, dbase::DbfField* field)
{
    *field = dbase::DbfField{};
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    std::string name;
    for (std::size_t i = 0; i < colon; ++i)
        if (line[i] != ' ' && line[i] != '\t')
            name.push_back(line[i]);
    // The descriptor holds 10 name characters and a zero.
    if (name.empty() || name.size() > 10)
        return false;
    std::size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i >= line.size())
        return false;
    field->name = name;
    field->type = line[i++];
    auto number = [&](long* out) {
        while (i < line.size() && !is_digit(line[i]))
            ++i;
        if (i >= line.size())
            return false;
        long v = 0;
        while (i < line.size() && is_digit(line[i])) {
            v = std::min(v * 10 + (line[i] - '0'), 100000L);
            ++i;
        }
        *out = v;
        return true;
    };
    long width = 0, decimals = 0;
    number(&width);
    number(&decimals);
    // Width and decimals are single bytes of the descriptor.
    if (width < 1 || width > 255 || decimals > 255)
        return false;
    field->length = static_cast<std::uint8_t>(width);
    field->decimals = static_cast<std::uint8_t>(decimals);
    return true;
}

bool build_record(const std::string& line, const std::vector<dbase::DbfField>& fields, std::string* record,
                  char separator)
{
    std::size_t total = 0;
    for (const auto& f : fields)
        total += f.length;
    record->assign(total + 1, ' ');
    if (separator == 0) {
        if (line.size() < total)
            return false;
        record->replace(1, total, line, 0, total);
        return true;
    }
    if (fields.empty())
        return true;
    std::size_t field = 0, filled = 0, slot = 1;
    auto put = [&](char c) {
        if (filled >= fields[field].length)
            return false;
        (*record)[slot + filled++] = c;
        return true;
    };
    const std::size_t last = fields.size() - 1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i >= std::size_t(kTextLineMax))
            return false;
        const char c = line[i];
        if (c == separator && i + 1 < line.size() && line[i + 1] == separator) {
            if (!put(c))
                return false;
            ++i;
        } else if (c == separator) {
            if (field == last)
                return false;
            slot += fields[field].length;
            ++field;
            filled = 0;
            continue;
        } else if (!put(c)) {
            return false;
        }
        if (field == last && filled == fields[last].length)
            return true;
    }
    // The line ended early: the rest of the record stays blank.
    return true;
}

int txttodbf(const char* text_path, const char* table_path, int separator, dbase::DbfDate date)
{
    if (!text_path || !table_path)
        return kFileError;
    std::ifstream in(text_path, std::ios::binary);
    if (!in)
        return kFileError;
    const char sep = static_cast<char>(separator & 0xFF);

    std::vector<dbase::DbfField> fields;
    std::size_t record_length = 1;
    std::string line;
    while (read_line(in, &line) && !line.empty()) {
        dbase::DbfField f;
        if (int(line.size()) > kTextLineMax || !parse_field_line(line, &f))
            return kFileFormatError;
        record_length += f.length;
        fields.push_back(f);
        if (fields.size() > std::size_t(kTextFieldsMax) || record_length > std::size_t(kTextRecordMax))
            return kFileFormatError;
    }
    if (fields.empty())
        return kFileFormatError;

    // Written beside the table under a name of its own and put in place only when every line
    // converted.
    const std::string target = table_path;
    std::string part;
    const int fd = make_temp_beside(target, &part);
    if (fd < 0)
        return kFileError;
    ::close(fd);
    int result = kOk;
    try {
        dbase::DbfTable table = dbase::DbfTable::create(part, fields, date);
        std::string record;
        while (result == kOk && read_line(in, &line)) {
            if (int(line.size()) > kTextLineMax || !build_record(line, fields, &record, sep)) {
                result = kFileFormatError;
                break;
            }
            table.append(table.newRecord().setBytes(record), date);
        }
        table.close();
    } catch (const dbase::DbfError&) {
        result = kFileError;
    }
    if (result == kOk && std::rename(part.c_str(), target.c_str()) != 0)
        result = kFileError;
    if (result != kOk)
        std::remove(part.c_str());
    return result;
}

} // namespace qm
