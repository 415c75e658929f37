#pragma once
// The five tables of pinyin initials, three bytes per GBK character in code order; generated.
namespace ravik::pinyin_detail {
extern const char kTable1[3760 * 3 + 1];
extern const char kTable2[3008 * 3 + 1];
extern const char kTable3[3008 * 3 + 1];
extern const char kTable4[3072 * 3 + 1];
extern const char kTable5[7488 * 3 + 1];
} // namespace ravik::pinyin_detail
