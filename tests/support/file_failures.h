#pragma once
// File writes failing as a full disk or a locked folder fail them, without root and without a
// seam in the program.
#include <QFileInfo>
#include <QString>
#include <csignal>
#include <sys/resource.h>

namespace ravik::test {

// While one lives, every write past `bytes` into any file of this process is cut short: the part
// below the limit is written, the rest refused (EFBIG), as on a disk that fills up midway. Keep
// its scope to the writing under test: a database file of the test is held to the limit too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the test
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A folder in which no file can be made, whoever runs the test (sysfs refuses even root, which
// a folder of mode 0555 does not); empty where there is none.
inline QString folderRefusingFiles()
{
    const QString folder = QStringLiteral("/sys/kernel");
    return QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace ravik::test
