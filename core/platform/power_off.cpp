#include "core/platform/power_off.h"

#include <QProcess>
#include <QStringList>

namespace ravik {

namespace {
std::unique_ptr<PowerOff>& slot()
{
    static std::unique_ptr<PowerOff> p = std::make_unique<SystemPowerOff>();
    return p;
}
} // namespace

PowerOff& PowerOff::instance() { return *slot(); }

void PowerOff::install(std::unique_ptr<PowerOff> powerOff)
{
    slot() = powerOff ? std::move(powerOff) : std::make_unique<SystemPowerOff>();
}

bool SystemPowerOff::requestPowerOff()
{
    return QProcess::startDetached(QStringLiteral("systemctl"), {QStringLiteral("poweroff")});
}

} // namespace ravik
