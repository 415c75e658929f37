#include "handheld/core/path_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {
size_t last_separator(const std::string& s)
{
    return s.find_last_of("/\\");
}
} // namespace

SplitPath split_path(const std::string& path)
{
    SplitPath out;
    std::string lower = path;
    trim_blanks(lower);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto sep = last_separator(lower);
    std::string file = sep == std::string::npos ? lower : lower.substr(sep + 1);
    auto dot = file.rfind('.');
    if (dot != std::string::npos) {
        out.extension = file.substr(dot);
        out.stem = file.substr(0, dot);
    } else {
        out.stem = file;
    }
    auto own_sep = last_separator(path);
    out.name = own_sep == std::string::npos ? path : path.substr(own_sep + 1);
    return out;
}

int trim_blanks(char* text)
{
    if (!text)
        return 0;
    size_t n = std::strlen(text);
    size_t start = 0;
    while (start < n && text[start] == ' ')
        ++start;
    size_t end = n;
    while (end > start && text[end - 1] == ' ')
        --end;
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
    return static_cast<int>(end - start);
}

void trim_blanks(std::string& text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(' ');
    text = text.substr(start, end - start + 1);
}

int file_exists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? 1 : 0;
}

std::string directory_of(const std::string& path)
{
    auto sep = last_separator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

int make_temp_beside(const std::string& target, std::string* temp_path)
{
    std::string pattern = target + ".partXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return -1;
    // The finished file gets the mode the old one had, or what a newly created file would.
    struct stat st{};
    mode_t mode = 0644;
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    ::fchmod(fd, mode);
    *temp_path = pattern;
    return fd;
}

bool IncomingFile::create(const std::string& target)
{
    discard();
    target_ = target;
    std::string pattern;
    const int fd = make_temp_beside(target, &pattern);
    if (fd < 0)
        return false;
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    temp_ = pattern;
    return true;
}

bool IncomingFile::finish(bool ok, void (*before_rename)(const char* temp_path))
{
    if (temp_.empty())
        return false;
    if (f_) {
        if (std::fflush(f_) != 0 || ::fsync(::fileno(f_)) != 0)
            ok = false;
        if (std::fclose(f_) != 0)
            ok = false;
        f_ = nullptr;
    }
    if (ok && before_rename)
        before_rename(temp_.c_str());
    const bool placed = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!placed)
        std::remove(temp_.c_str());
    temp_.clear();
    return placed;
}

} // namespace qm
