// The progress window of transfers: caption "HandComputer" (or the transfer's caption),
// a bar 1..100 and the text "Please Wait..." that becomes "The Progress: n%".
#include "handheld/entry/progress_window.h"

#include "handheld/core/progress.h"
#include "handheld/core/question.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace qm {

namespace {

// The window system's expose and paint events are handled here, so the window is drawn on the
// screen during the transfer (painting alone draws nothing into a window not yet exposed).
// User input and the caller's timers wait until the transfer is over, as in the calling
// program's own long work: a timed job (an automatic shutdown) must not start in the middle of
// a transfer. Any library call a posted event of the caller makes meanwhile answers 302 without
// touching the link.
void show_now(QDialog* dlg)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    dlg->repaint();
}

void* create_window(void* owner, const char* caption)
{
    // Widgets need a running application and its thread; otherwise there is no window.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    auto* dlg = new QDialog(static_cast<QWidget*>(owner), Qt::Dialog | Qt::WindowTitleHint);
    dlg->setObjectName("ProgressDialog101");
    dlg->setWindowTitle(caption ? QString::fromLocal8Bit(caption) : QStringLiteral("HandComputer"));
    dlg->setFixedSize(297, 47);
    auto* bar = new QProgressBar(dlg);
    bar->setObjectName("1000");
    bar->setGeometry(9, 6, 279, 12);
    bar->setRange(1, 100);
    bar->setTextVisible(false);
    auto* text = new QLabel(QStringLiteral("Please Wait..."), dlg);
    text->setObjectName("1001");
    // Wider than the original 68 units so the text fits any font; centred where it stood.
    text->setGeometry(48, 22, 200, 18);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        dlg->move(area.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    }
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
    show_now(dlg);
    return dlg;
}

void update_window(void* window, int percent)
{
    auto* dlg = static_cast<QDialog*>(window);
    if (auto* bar = dlg->findChild<QProgressBar*>("1000"))
        bar->setValue(percent);
    if (auto* text = dlg->findChild<QLabel*>("1001"))
        text->setText(QStringLiteral("The Progress: %1%").arg(percent));
    show_now(dlg);
}

void destroy_window(void* window)
{
    delete static_cast<QDialog*>(window);
}

const ProgressWindowHooks hooks{create_window, update_window, destroy_window};

// Overwrite questions: a message box without owner, Yes and No with the question icon.
bool ask(const char* caption, const char* text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    return QMessageBox::question(nullptr, QString::fromUtf8(caption), QString::fromUtf8(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

void install_progress_window()
{
    set_progress_window_hooks(&hooks);
    set_question_asker(&ask);
}

} // namespace qm
