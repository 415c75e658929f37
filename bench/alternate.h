#pragma once
// Fair timing for the benchmarks: the contenders' runs alternate (floor, ours, floor, ours ...),
// every run starts from the same fresh copy of the data (restored, then vacuumed and analysed,
// outside the timing), and each contender's minimum and median are printed with the ratios.
#include "core/db/db.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace ravik::bench {

struct Timings {
    std::vector<double> ms;
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
};

// Dead rows left by earlier runs must not slow the later ones: reclaim and re-analyse. Runs
// outside any transaction.
inline void freshen(Db& db)
{
    db.exec(db.backend() == Backend::Postgres ? QStringLiteral("vacuum analyze") : QStringLiteral("vacuum"));
    if (db.backend() == Backend::Sqlite)
        db.exec(QStringLiteral("analyze"));
}

// `rounds` runs of each contender, in turn; `restore` (not timed) before every run.
inline std::vector<Timings> alternate(int rounds, const std::function<void()>& restore,
                                      const std::vector<std::function<void()>>& contenders)
{
    std::vector<Timings> out(contenders.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t c = 0; c < contenders.size(); ++c) {
            restore();
            QElapsedTimer t;
            t.start();
            contenders[c]();
            out[c].ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    return out;
}

// The machine's load (1, 5 and 15 minute averages), printed before and after a bench: the
// figures of a shared machine only mean something beside it.
inline void printLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    const QByteArray load = f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray("unknown");
    std::printf("  load average: %s\n", load.constData());
    std::fflush(stdout);
}

inline void printRatio(const char* ours, const Timings& o, const char* floor, const Timings& f)
{
    std::printf("  %s min %.1f ms median %.1f ms | %s min %.1f ms median %.1f ms | ratio min %.2f median %.2f\n", ours,
                o.min(), o.median(), floor, f.min(), f.median(), o.min() / f.min(), o.median() / f.median());
    std::fflush(stdout);
}

} // namespace ravik::bench
