#pragma once
// The program's peak resident memory so far, printed by each bench beside its figures.
#include <QFile>
#include <cstdio>

namespace ravik::bench {

// VmHWM of /proc/self/status in MiB; 0 where the system does not give it.
inline double peakRssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc give their size as 0: read them whole.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline void printPeakRss()
{
    std::printf("  peak RSS %.0f MiB\n", peakRssMiB());
    std::fflush(stdout);
}

} // namespace ravik::bench
