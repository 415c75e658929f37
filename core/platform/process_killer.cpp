#include "core/platform/process_killer.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ravik {

namespace {

std::unique_ptr<ProcessKiller>& installed()
{
    static std::unique_ptr<ProcessKiller> k;
    return k;
}

QString withoutExe(const QString& s)
{
    if (s.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return s.left(s.size() - 4);
    return s;
}

// The executable of a process, or empty when it cannot be read (another user's process,
// a kernel thread, a process already gone).
QString executableOf(pid_t pid)
{
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink(link.constData(), buf.data(), buf.size() - 1);
    if (n <= 0)
        return QString();
    QString path = QString::fromLocal8Bit(buf.data(), int(n));
    // A program whose file was replaced while it runs still counts as that program.
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

ProcessKiller& ProcessKiller::instance()
{
    if (!installed()) {
        static ProcProcessKiller real;
        return real;
    }
    return *installed();
}

void ProcessKiller::install(std::unique_ptr<ProcessKiller> killer) { installed() = std::move(killer); }

bool executableMatches(const QString& executablePath, const QString& name)
{
    const QString wanted = withoutExe(name.trimmed());
    if (wanted.isEmpty() || executablePath.isEmpty())
        return false;
    const QString base = QFileInfo(executablePath).fileName();
    return withoutExe(base).compare(wanted, Qt::CaseInsensitive) == 0
        || withoutExe(executablePath).compare(wanted, Qt::CaseInsensitive) == 0;
}

bool ProcProcessKiller::killProcessByName(const QString& name)
{
    const uid_t me = ::geteuid();
    const pid_t self = ::getpid();
    bool selfMatches = false;
    bool last = false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toLongLong(&ok));
        if (!ok || pid <= 0)
            continue;
        struct stat st {};
        if (::stat(QByteArray("/proc/" + entry.toLatin1()).constData(), &st) != 0 || st.st_uid != me)
            continue;
        if (!executableMatches(executableOf(pid), name))
            continue;
        if (pid == self) {
            selfMatches = true; // ending ourselves first would leave the others running
            continue;
        }
        last = ::kill(pid, SIGTERM) == 0;
    }
    if (selfMatches)
        last = ::kill(self, SIGTERM) == 0;
    return last;
}

} // namespace ravik
