#include "core/platform/relaunch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace ravik {

namespace {
std::unique_ptr<Relauncher>& slot()
{
    static std::unique_ptr<Relauncher> p = std::make_unique<ProcessRelauncher>();
    return p;
}
} // namespace

Relauncher& Relauncher::instance() { return *slot(); }

void Relauncher::install(std::unique_ptr<Relauncher> relauncher)
{
    slot() = relauncher ? std::move(relauncher) : std::make_unique<ProcessRelauncher>();
}

bool ProcessRelauncher::startNewInstance()
{
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList());
}

} // namespace ravik
