#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace ravik::test {

ScopedPrompter::ScopedPrompter()
{
    auto p = std::make_unique<ScriptedPrompter>();
    p_ = p.get();
    Prompter::install(std::move(p));
}

ScopedPrompter::~ScopedPrompter() { Prompter::install(nullptr); }

void onNextDialog(std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        timer->stop();
        timer->deleteLater();
        act(d);
        if (d->isVisible())
            d->reject();
    });
    timer->start();
}

} // namespace ravik::test
