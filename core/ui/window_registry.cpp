#include "core/ui/window_registry.h"

#include <QHash>

namespace ravik {

namespace {
QHash<QString, WindowFactory>& registry()
{
    static QHash<QString, WindowFactory> r;
    return r;
}
} // namespace

void registerWindow(const QString& className, WindowFactory factory) { registry().insert(className, std::move(factory)); }

QWidget* createRegisteredWindow(const QString& className, QWidget* parent)
{
    const auto it = registry().constFind(className);
    return it == registry().constEnd() ? nullptr : (*it)(parent);
}

bool isWindowRegistered(const QString& className) { return registry().contains(className); }

} // namespace ravik
