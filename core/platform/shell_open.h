#pragma once
// The shell's "open": a file with its associated program, a web page in the browser, or a
// program by name. The result is not reported; a missing target simply opens nothing.
#include <QString>
#include <QStringList>
#include <memory>

namespace ravik {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // target: a local path, or a URL with a scheme ("http://127.0.0.1/customers.php").
    virtual void open(const QString& target) = 0;

    static ShellOpener& instance();
    // Takes ownership; nullptr restores the desktop form.
    static void install(std::unique_ptr<ShellOpener> opener);
};

// QDesktopServices::openUrl.
class DesktopShellOpener : public ShellOpener {
public:
    void open(const QString& target) override;
};

class RecordingShellOpener : public ShellOpener {
public:
    void open(const QString& target) override { opened << target; }
    QStringList opened;
};

} // namespace ravik
