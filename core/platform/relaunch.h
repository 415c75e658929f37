#pragma once
// Starting a new instance of the running program (log-off): our own executable, no shell, no
// arguments.
#include <memory>

namespace ravik {

class Relauncher {
public:
    virtual ~Relauncher() = default;
    // Starts a new, independent instance; false when it could not be started.
    virtual bool startNewInstance() = 0;

    static Relauncher& instance();
    // Takes ownership; nullptr restores the process form.
    static void install(std::unique_ptr<Relauncher> relauncher);
};

// QProcess::startDetached of QCoreApplication::applicationFilePath().
class ProcessRelauncher : public Relauncher {
public:
    bool startNewInstance() override;
};

class RecordingRelauncher : public Relauncher {
public:
    bool startNewInstance() override { ++starts; return true; }
    int starts = 0;
};

} // namespace ravik
