#pragma once
// The benchmarks' command line: "--name value" options and "--name" switches, each program
// naming the ones it takes. Anything else prints the usage and ends the program.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace ravik::bench {

class BenchArgs {
public:
    explicit BenchArgs(const char* program) : program_(program) {}

    // A whole number of at least `minimum`; a smaller one is taken as the minimum.
    BenchArgs& number(const char* name, int& value, int minimum = 1)
    {
        add(name, "N", [&value, minimum](const QString& v) {
            bool ok = false;
            const int n = v.toInt(&ok);
            value = std::max(minimum, n);
            return ok;
        });
        return *this;
    }
    BenchArgs& text(const char* name, QString& value, const char* shown = "TEXT")
    {
        add(name, shown, [&value](const QString& v) {
            value = v;
            return true;
        });
        return *this;
    }
    BenchArgs& flag(const char* name, bool& value)
    {
        options_.push_back({QString::fromLatin1(name), nullptr, [&value](const QString&) { return value = true; }});
        usage_ += QStringLiteral(" [%1]").arg(QLatin1String(name));
        return *this;
    }
    // The server for the PostgreSQL run (default: RAVIK_TEST_PG) and the switches that leave out
    // one back end.
    BenchArgs& backEnds(QString& pg, bool& sqliteOnly)
    {
        pg = qEnvironmentVariable("RAVIK_TEST_PG");
        return flag("--sqlite-only", sqliteOnly).flag("--pg-only", postgresOnly()).text("--pg", pg, "\"host=... port=... user=...\"");
    }
    static bool& postgresOnly()
    {
        static bool only = false;
        return only;
    }

    // Reads the arguments after the program's name; on anything it does not know, prints the
    // usage and exits with status 2.
    void parse(const QStringList& args) const
    {
        for (int i = 0; i < args.size(); ++i) {
            const auto o = std::find_if(options_.begin(), options_.end(),
                                        [&](const Option& x) { return x.name == args[i]; });
            bool ok = o != options_.end();
            if (ok && o->shown) {
                ok = i + 1 < args.size() && o->take(args[i + 1]);
                ++i;
            } else if (ok) {
                o->take(QString());
            }
            if (!ok) {
                std::fprintf(stderr, "usage: %s%s\n", program_, qPrintable(usage_));
                std::exit(2);
            }
        }
    }

private:
    struct Option {
        QString name;
        const char* shown; // the value's placeholder; null for a switch
        std::function<bool(const QString&)> take;
    };
    void add(const char* name, const char* shown, std::function<bool(const QString&)> take)
    {
        options_.push_back({QString::fromLatin1(name), shown, std::move(take)});
        usage_ += QStringLiteral(" [%1 %2]").arg(QLatin1String(name), QLatin1String(shown));
    }

    const char* program_;
    std::vector<Option> options_;
    QString usage_;
};

} // namespace ravik::bench
