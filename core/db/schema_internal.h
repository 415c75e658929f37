#pragma once
// Pieces shared by the schema's data files and its renderer.
#include "core/db/schema.h"

#include <vector>

namespace ravik::schema_detail {

// Parses a column list in the original server's vocabulary:
//   "YHBH nvarchar(9), SBBH nvarchar(6) not null, SFDJ FJFL float(53) not null default 0, SM{1..3} nvarchar(50)"
// Several names before one type share it; NAME{a..b} stands for NAMEa..NAMEb.
QList<ColumnDef> parseColumns(const char* declaration);

// Stands, in the seed rows, for the hash of the initial operator password made at creation time.
extern const QString kOperatorPasswordHashSeed;

// Every table in creation order, widths already widened.
std::vector<TableDef> buildSchemaTables();

} // namespace ravik::schema_detail
