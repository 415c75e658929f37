#pragma once
// Message boxes of the system: warnings under "警告" with the warning icon; information and
// questions under the system's title with their own icons; every box centred on its window.
// Windows never call QMessageBox directly, so tests can install a scripted prompter that records
// the texts and gives the answers.
#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace ravik {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void warn(const QString& text, QWidget* parent = nullptr) = 0;    // OK
    virtual void info(const QString& text, QWidget* parent = nullptr) = 0;    // OK, information icon
    virtual bool confirm(const QString& text, QWidget* parent = nullptr) = 0; // OK / Cancel
    virtual bool ask(const QString& text, QWidget* parent = nullptr) = 0;     // Yes / No
    // A notice the program gives of itself; shown as information.
    virtual void plain(const QString& text, QWidget* parent = nullptr) { info(text, parent); }
    // Information that must not hold up what the program is doing (a long run, a counter
    // payment): a box that stays up without waiting for its OK; a later notice replaces its text.
    virtual void notice(const QString& text, QWidget* parent = nullptr);
    // The few warnings that carry a caption of their own ("连接失败").
    virtual void warnWithCaption(const QString& caption, const QString& text, QWidget* parent = nullptr)
    {
        (void)caption;
        warn(text, parent);
    }

    static Prompter& instance();
    // Takes ownership; nullptr restores the message-box prompter.
    static void install(std::unique_ptr<Prompter> prompter);
};

// Shorthands for the process-wide prompter.
inline void warn(const QString& text, QWidget* parent = nullptr) { Prompter::instance().warn(text, parent); }
inline void info(const QString& text, QWidget* parent = nullptr) { Prompter::instance().info(text, parent); }
inline void plain(const QString& text, QWidget* parent = nullptr) { Prompter::instance().plain(text, parent); }
inline void notice(const QString& text, QWidget* parent = nullptr) { Prompter::instance().notice(text, parent); }
inline bool confirm(const QString& text, QWidget* parent = nullptr) { return Prompter::instance().confirm(text, parent); }
inline void warnWithCaption(const QString& caption, const QString& text, QWidget* parent = nullptr)
{
    Prompter::instance().warnWithCaption(caption, text, parent);
}
inline bool ask(const QString& text, QWidget* parent = nullptr) { return Prompter::instance().ask(text, parent); }

extern const char* const kWarningCaption; // "警告"

// Makes a message box wide enough that the window manager's title bar shows its caption whole
// (every box of the prompter gets it; a window showing a box of its own calls it too).
void fitCaption(QMessageBox& box);

} // namespace ravik
