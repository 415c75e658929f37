// pinyin [--names N]
// Initials of N customer names (default 1,000,000) through PinyinInitials on GBK bytes, beside
// the floor: one pass over the same bytes copying each of them.
#include "accounts/pinyin.h"
#include "bench/options.h"
#include "core/text/gbk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <vector>

using namespace ravik;

// Builds a repeatable list of mixed names, converts them to GBK, and times PinyinInitials over
// them against a plain byte copy of the same input. Both passes add up their output sizes and
// print them, so the work has a visible result. The ratio at the end is the first time divided by
// the second.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int names = 1000000;
    bench::BenchArgs("pinyin").number("--names", names).parse(app.arguments().mid(1));

    const QStringList parts = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "城东", "水务", "有限公司",
                               "建国", "路", "小区", "单元", "长乐", "重行", "粮油", "食品", "厂"};
    // Filled before the clock starts, so building and converting names stays out of both timings.
    std::vector<QByteArray> input;
    input.reserve(names);
    std::size_t bytes = 0;
    for (int i = 0; i < names; ++i) {
        QString name;
        // Two to five parts a name. For i = 5 the three indexes are 15, 8 and 1, and the number 5
        // follows: 长乐城东王5.
        for (int k = 0; k < 2 + i % 4; ++k)
            name += parts[(i * 7 + k * 13) % parts.size()];
        if (i % 5 == 0)
            name += QString::number(i % 100);
        input.push_back(toGbk(name));
        bytes += input.back().size();
    }

    QElapsedTimer t;
    t.start();
    std::size_t out = 0;
    for (const QByteArray& n : input)
        out += PinyinInitials(n).size();
    const double secs = t.nsecsElapsed() / 1e9;

    t.restart();
    std::size_t copied = 0;
    for (const QByteArray& n : input) {
        QByteArray c;
        // Reserving up front keeps regrowth of the buffer out of the floor.
        c.reserve(n.size());
        for (char ch : n)
            c += ch;
        copied += c.size();
    }
    const double floor = t.nsecsElapsed() / 1e9;

    std::printf("pinyin initials: %d names (%zu GBK bytes, %zu letters out)\n", names, bytes, out);
    std::printf("  PinyinInitials: %.3f s, %.0f names per second\n", secs, names / secs);
    std::printf("  floor (byte copy): %.3f s, %.0f names per second (%zu bytes)\n", floor, names / floor, copied);
    std::printf("  ratio to floor: %.2f\n", secs / floor);
    return 0;
}
