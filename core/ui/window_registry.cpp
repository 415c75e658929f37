#include "core/ui/window_registry.h"

#include "core/app_context.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QPointer>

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

QStringList registeredWindowNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

bool openRegisteredModal(const QString& className, QWidget* parent)
{
    if (!isWindowRegistered(className))
        return false;
    QWidget* w = createRegisteredWindow(className, parent);
    if (!w)
        return true; // the window said why it could not open
    // A dialog runs its own loop; any other widget gets one until it is gone.
    if (auto* d = qobject_cast<QDialog*>(w)) {
        d->exec();
        delete d;
        return true;
    }
    QPointer<QWidget> p(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowFlag(Qt::Window, true);
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    if (p)
        loop.exec();
    return true;
}

void openMeterHistory(const QString& meterNo, QWidget* parent)
{
    appContext().HistoryMeterNo = meterNo.trimmed();
    openRegisteredModal(QStringLiteral("TForm18"), parent);
}

} // namespace ravik
