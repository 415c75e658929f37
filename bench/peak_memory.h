#pragma once
// The process's peak resident memory, and a fresh start of it, so a bench can print the peak of
// each window or run apart (Linux: VmHWM, reset through /proc/self/clear_refs).
#include <QFile>
#include <cstdio>

namespace ravik::bench {

// Starts the peak anew from what the process holds now.
inline void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The peak since the last reset, in MiB (0 where the system does not say).
inline double peakMemoryMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A file under /proc tells no size: read it whole.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline void printPeakRss()
{
    std::printf("  peak RSS %.0f MiB\n", peakMemoryMiB());
    std::fflush(stdout);
}

} // namespace ravik::bench
