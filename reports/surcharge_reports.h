#pragma once
// The three surcharge reports, all written into wspb: sanitation fee by customer class,
// security fee, sewage-treatment fee by route.
#include "reports/report_frame.h"

namespace ravik {

enum class MeterRange {
    All,
    Below700000, // the town 晴川
    From700000,  // the town 芦湾
};

// Rebuilds wspb with the sanitation rows of one office and month: "卫生费(居民)", "卫生费(商业)"
// (each followed by a "卫生费滞纳金" row with version flag 1) and "合计", which takes in both late
// fees in either version.
void SanitationReportCompute(Db& db, const QString& office, const MonthRange& month, MeterRange range, int versionFlag);

// Rebuilds wspb with "治安费", with flag 1 "治安费滞纳金", and "合计". `computeButton` marks the
// run of 统计, which also writes CFJE 0 on the first row.
void SecurityReportCompute(Db& db, const QString& office, const MonthRange& month, int versionFlag, bool computeButton);

// Rebuilds wspb with one "污水处理费" row per route of the office's bill rows (a Null route first)
// and "合计" over them.
void SewageReportCompute(Db& db, const QString& office, const MonthRange& month);

} // namespace ravik
