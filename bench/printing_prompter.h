#pragma once
// For a window bench: the window's messages go to the output, and every question is answered no.
#include "core/ui/prompter.h"

#include <QString>
#include <cstdio>

namespace ravik::bench {

class PrintingPrompter : public Prompter {
public:
    void warn(const QString& text, QWidget*) override { std::printf("    message: %s\n", qPrintable(text)); }
    void info(const QString& text, QWidget*) override { warn(text, nullptr); }
    bool confirm(const QString& text, QWidget*) override { return warn(text, nullptr), false; }
    bool ask(const QString& text, QWidget*) override { return warn(text, nullptr), false; }
};

} // namespace ravik::bench
