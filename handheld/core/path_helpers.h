#pragma once
// Small path and text helpers of the transfer code. Paths use "/" (a "\\" is accepted
// as a separator too, so names written in the Windows form still split).
#include <cstdio>
#include <string>

namespace qm {

struct SplitPath {
    std::string name;       // file-name part as written (own case, with extension)
    std::string stem;       // lower-cased file-name part without extension
    std::string extension;  // lower-cased, from the last "." (dot included), or empty
};
// Works on a lower-cased, blank-trimmed copy for stem and extension.
SplitPath split_path(const std::string& path);

// Removes leading and trailing blanks (" " only) in place; returns the new length.
int trim_blanks(char* text);
void trim_blanks(std::string& text);

// 1 when the path names an existing entry.
int file_exists(const std::string& path);

// The part of the path before its last separator (empty for an empty path or a bare name).
std::string directory_of(const std::string& path);

// A new empty file beside `target` under a name no other file has ("<target>.partXXXXXX"),
// with the mode the finished file is to have (the old target's, or 0644): its open descriptor,
// or -1 when none can be made; its path in *temp_path. A user's own "<target>.part" is never
// touched.
int make_temp_beside(const std::string& target, std::string* temp_path);

// A file received from the terminal: written to a temporary file beside its target, which
// replaces the target only when the whole transfer succeeded. A failed transfer leaves the
// previous file as it was.
class IncomingFile {
public:
    IncomingFile() = default;
    ~IncomingFile() { discard(); }
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    bool create(const std::string& target); // false when no file can be made beside the target
    std::FILE* file() const { return f_; }
    // Flushes and closes; renames into place when `ok`, else removes the temporary file.
    // False when `ok` was asked for but the file could not be completed or put in place.
    bool finish(bool ok, void (*before_rename)(const char* temp_path) = nullptr);
    void discard() { finish(false); }

private:
    std::FILE* f_ = nullptr;
    std::string target_, temp_;
};

} // namespace qm
