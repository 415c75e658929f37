#include "core/platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace ravik {

namespace {
std::unique_ptr<ShellOpener>& slot()
{
    static std::unique_ptr<ShellOpener> p = std::make_unique<DesktopShellOpener>();
    return p;
}
} // namespace

ShellOpener& ShellOpener::instance() { return *slot(); }

void ShellOpener::install(std::unique_ptr<ShellOpener> opener)
{
    slot() = opener ? std::move(opener) : std::make_unique<DesktopShellOpener>();
}

bool DesktopShellOpener::open(const QString& target)
{
    if (target.contains(QStringLiteral("://")))
        return QDesktopServices::openUrl(QUrl(target));
    if (QFileInfo::exists(target))
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    // A program by name (the calculator setting): started directly, never through a shell.
    if (!target.contains(QLatin1Char('/')) && !target.isEmpty())
        return QProcess::startDetached(target, QStringList());
    return false;
}

} // namespace ravik
