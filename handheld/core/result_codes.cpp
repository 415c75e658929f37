#include "handheld/core/result_codes.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace qm {

namespace {
// Order and texts are the library's published table (the misspellings included).
const ResultRow kRows[] = {
    {1, "Operate Completed", 1, 1},
    {101, "Invaid Datas", 0, 1},
    {112, "COMM Error", 0, 0},
    {106, "Upload DBF Completed", 1, 1},
    {107, "Download DBF Completed", 1, 1},
    {108, "Open file error", 0, 1},
    {110, "COMM Transmit Error", 0, 0},
    {202, "Transmit Error", 0, 0},
    {111, "Transmit Completed", 1, 1},
    {113, "Overstep the MSIZE(64K)", 0, 1},
    {114, "Invalid File Size ", 0, 1},
    {115, "Invalid data", 0, 1},
    {116, "Download Program Completed", 1, 1},
    {117, "Delete DBF Completed", 1, 1},
    {120, "Communication TimeOut", 0, 0},
    {201, "Communication Time Out", 0, 0},
    {119, "Communication Time Out", 0, 0},
    {122, "Download PSW Completed", 1, 1},
    {123, "file formats error", 0, 1},
    {124, "init COM error", 0, 0},
    {299, "init COM error", 0, 0},
    {300, "bbug connect unsuccessfully", 0, 0},
    {301, "bbug set baud rate unsuccessfully", 0, 0},
    {109, "Allocate MEM error", 0, 1},
    {203, "Open file error", 0, 1},
    {205, "Retry error", 0, 0},
    {302, "Hand Computer INUSE", 0, 0},
    {303, "Device' Drivers not found", 0, 0},
    {304, "Hand Computer WRITE ERROR", 0, 0},
    {305, "Hand Computer READ ERROR", 0, 0},
};
} // namespace

const ResultRow* result_rows(int* count)
{
    if (count)
        *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

const ResultRow* find_result(int code)
{
    for (const auto& row : kRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

std::string result_text(int code)
{
    if (const ResultRow* row = find_result(code))
        return row->text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "ERROR NO DEFINE, CODE:%d", code);
    return buf;
}

int get_errmsg(int code, char* text, int* completed)
{
    const ResultRow* row = find_result(code);
    if (text) {
        std::string t = result_text(code);
        std::memcpy(text, t.c_str(), t.size() + 1);
    }
    if (completed)
        *completed = row ? row->completed : 0;
    return row ? row->success : 0;
}

int allocate_block(std::unique_ptr<std::uint8_t[]>& block, std::size_t n)
{
    block.reset(new (std::nothrow) std::uint8_t[n]);
    return block ? kOk : kAllocError;
}

} // namespace qm
