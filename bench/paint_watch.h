#pragma once
// How long a window goes unpainted while work runs on the UI thread. The watch notes every paint
// of the window and asks for the next one at once, so every moment the event loop gets shows as
// a paint; the longest gap between paints (from the start to the end of the work) is the longest
// time the window was frozen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>

namespace ravik::bench {

// Before the QApplication of a window bench: the offscreen platform unless another is named, and
// the platform's remark on every window shown kept out of the figures.
inline void useOffscreenWindows()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }

    struct Result {
        double seconds = 0;          // the work, start to end
        double longestUnpainted = 0; // seconds
        size_t paints = 0;
    };

    // Runs `work` (a press of the window's button, say) and answers how the window fared.
    Result watch(const std::function<void()>& work)
    {
        paints_.clear();
        clock_.start();
        window_->update();
        work();
        const qint64 end = clock_.nsecsElapsed();
        qint64 longest = 0, last = 0;
        size_t counted = 0;
        for (const qint64 at : paints_) {
            if (at > end)
                break;
            longest = std::max(longest, at - last);
            last = at;
            ++counted;
        }
        longest = std::max(longest, end - last);
        return {double(end) / 1e9, double(longest) / 1e9, counted};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ && e->type() == QEvent::Paint) {
            paints_.push_back(clock_.nsecsElapsed());
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return false;
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        window_->update();
        return true;
    }

private:
    QWidget* window_;
    std::vector<qint64> paints_; // nanoseconds on clock_
    QElapsedTimer clock_;
};

} // namespace ravik::bench
