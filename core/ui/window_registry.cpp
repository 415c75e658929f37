#include "core/ui/window_registry.h"

#include "core/ui/prompter.h"
#include "core/util/user_error.h"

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
    if (it == registry().constEnd())
        return nullptr;
    // A window that cannot open (the database unreachable as it reads its rows) says why and
    // opens nothing; the program goes on.
    try {
        return (*it)(parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
        return nullptr;
    }
}

bool isWindowRegistered(const QString& className) { return registry().contains(className); }

} // namespace ravik
