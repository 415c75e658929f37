#pragma once
// Stopping running programs by executable name (the set-up form stops every running main
// program so the next start reads the new settings). Tests install a recording stand-in.
#include <QString>
#include <QStringList>
#include <memory>

namespace ravik {

class ProcessKiller {
public:
    virtual ~ProcessKiller() = default;
    // Ends every process of the same user whose executable matches `name`; returns the result
    // of the last termination (false when nothing matched).
    virtual bool killProcessByName(const QString& name) = 0;

    // The process-wide killer; the /proc one unless a test installed another.
    static ProcessKiller& instance();
    // Takes ownership; nullptr restores the /proc one.
    static void install(std::unique_ptr<ProcessKiller> killer);
};

// Scans /proc: only processes of this user; the executable's base name or full path compared
// without regard to case, a trailing ".exe" ignored on both sides ("ravik.EXE" matches a
// running .../ravik); SIGTERM; this process itself last. Refused signals are passed over.
class ProcProcessKiller : public ProcessKiller {
public:
    bool killProcessByName(const QString& name) override;
};

// Whether an executable path matches a name given as above.
bool executableMatches(const QString& executablePath, const QString& name);

// The shorthand the windows call.
inline bool KillProcessByName(const QString& name) { return ProcessKiller::instance().killProcessByName(name); }

} // namespace ravik
