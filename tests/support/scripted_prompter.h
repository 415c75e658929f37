#pragma once
// A prompter for tests: records every message and answers confirmations from a script.
#include "core/ui/prompter.h"
#include "tests/support/qt_printers.h"

#include <QStringList>
#include <deque>
#include <functional>

class QDialog;

namespace ravik::test {

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "warn", "info", "plain", "confirm", "ask"
        QString text;
        QString caption = QStringLiteral("警告");
    };

    void warn(const QString& text, QWidget*) override { record({"warn", text}); }
    void warnWithCaption(const QString& caption, const QString& text, QWidget*) override
    {
        record({"warn", text, caption});
    }
    void info(const QString& text, QWidget*) override { record({"info", text}); }
    void plain(const QString& text, QWidget*) override { record({"plain", text, QString()}); }
    bool confirm(const QString& text, QWidget*) override { record({"confirm", text}); return next(); }
    // Notices hold nothing up; they are kept apart from the messages a clerk answers.
    void notice(const QString& text, QWidget*) override { notices << text; }
    bool ask(const QString& text, QWidget*) override { record({"ask", text}); return next(); }

    // Answers for the next confirm/ask calls, in order; when none is left the answer is defaultAnswer.
    void answer(std::initializer_list<bool> a) { answers.insert(answers.end(), a); }

    QStringList texts() const
    {
        QStringList t;
        for (const auto& s : shown)
            t << s.text;
        return t;
    }

    std::vector<Shown> shown;
    QStringList notices;
    std::deque<bool> answers;
    bool defaultAnswer = true;
    // Runs as each message is shown, while the window waits for it (to see what the window
    // shows beside the message).
    std::function<void(const Shown&)> onShown;

private:
    void record(const Shown& s)
    {
        shown.push_back(s);
        if (onShown)
            onShown(s);
    }
    bool next()
    {
        if (answers.empty())
            return defaultAnswer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Runs act on the next modal dialog once exec() shows it; the dialog is closed afterwards when
// act left it open, so a failing test never hangs.
void onNextDialog(std::function<void(QDialog*)> act);

// Installs a scripted prompter for the lifetime of the object and restores the real one after.
class ScopedPrompter {
public:
    ScopedPrompter();
    ~ScopedPrompter();
    ScriptedPrompter& operator*() { return *p_; }
    ScriptedPrompter* operator->() { return p_; }

private:
    ScriptedPrompter* p_;
};

} // namespace ravik::test
