#pragma once
// The shell's "open": a file with its associated program, a web page in the browser, or a
// program by name. Whether anything opened is returned; openFileOrSayWhere (core/ui) tells the
// clerk when a file found no program.
#include <QString>
#include <QStringList>
#include <memory>

namespace ravik {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // target: a local path, or a URL with a scheme ("http://127.0.0.1/customers.php").
    // False when nothing could be opened (no program for the file, a missing target).
    virtual bool open(const QString& target) = 0;

    static ShellOpener& instance();
    // Takes ownership; nullptr restores the desktop form.
    static void install(std::unique_ptr<ShellOpener> opener);
};

// QDesktopServices::openUrl.
class DesktopShellOpener : public ShellOpener {
public:
    bool open(const QString& target) override;
};

class RecordingShellOpener : public ShellOpener {
public:
    bool open(const QString& target) override
    {
        opened << target;
        return opens;
    }
    QStringList opened;
    bool opens = true; // false: the desktop has no program for it
};

} // namespace ravik
