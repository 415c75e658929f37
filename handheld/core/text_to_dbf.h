#pragma once
// Text file to dBASE III table: field lines ("NAME:C 8,0"), an empty line, then one data
// line per record, values split by a separator character or in fixed columns.
#include "handheld/dbase/dbf_table.h"

#include <string>
#include <vector>

namespace qm {

constexpr int kTextLineMax = 5119;
constexpr int kTextFieldsMax = 50;
constexpr int kTextRecordMax = 5120;

bool parse_field_line(const std::string& line, dbase::DbfField* field);
// The record (deletion flag first) for one data line; separator 0 means fixed columns.
bool build_record(const std::string& line, const std::vector<dbase::DbfField>& fields, std::string* record,
                  char separator);

// 1 done, 203 text unreadable or table not creatable, 123 a line does not fit the form.
int txttodbf(const char* text_path, const char* table_path, int separator,
             dbase::DbfDate date = dbase::DbfDate::today());

} // namespace qm
