#pragma once
// Result codes of the terminal library and their texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qm {

enum ResultCode : int {
    kOk = 1,
    kInvalidDatas = 101,        // USB device is not an ESC terminal
    kCommError = 112,
    kUploadDbfCompleted = 106,
    kDownloadDbfCompleted = 107,
    kOpenFileError = 108,
    kCommTransmitError = 110,   // refused command or echo mismatch; probe answer wrong
    kTransmitCompleted = 111,
    kOverstepMsize = 113,
    kInvalidFileSize = 114,
    kInvalidData = 115,         // invalid argument or reply
    kDownloadProgramCompleted = 116,
    kDeleteDbfCompleted = 117,
    kNoTerminalFound = 119,
    kCommTimeOut120 = 120,
    kDownloadPswCompleted = 122,
    kFileFormatError = 123,
    kInitComError124 = 124,
    kAllocError = 109,
    kTimeOut = 201,
    kTransmitError = 202,       // a reply byte was not the expected one
    kFileError = 203,
    kRetryError = 205,
    kComError = 299,            // COM port cannot be opened/set up, or other serial failure
    kBbugConnect = 300,
    kBbugBaud = 301,
    kUsbInUse = 302,
    kUsbNoDriver = 303,
    kUsbWriteError = 304,
    kUsbReadError = 305,
};

struct ResultRow {
    int code;
    const char* text;
    int success;
    int completed;
};

// The table rows in their order (30 rows).
const ResultRow* result_rows(int* count);
// The row of a code, or nullptr.
const ResultRow* find_result(int code);

// get_errmsg: text (>= 34 bytes) and completed flag may be null; returns the success flag.
int get_errmsg(int code, char* text, int* completed);
// The text get_errmsg would write.
std::string result_text(int code);

// A transfer buffer of n bytes: kOk, or kAllocError when memory is short (block stays empty).
int allocate_block(std::unique_ptr<std::uint8_t[]>& block, std::size_t n);

} // namespace qm
