#include "core/ui/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace ravik {

const char* const kWarningCaption = "警告";

void fitCaption(QMessageBox& box)
{
    // The window manager's title bar holds the icon and three buttons beside the caption; a box
    // sized to its text alone leaves the caption "…".
    constexpr int kTitleBarRoom = 160;
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

namespace {

// The caption of information and questions: the system's title as the login set it. A program
// without a login (the set-up program) has none and captions its boxes "警告", as its messages
// are given; never the executable's name.
QString systemCaption()
{
    const QString title = qApp ? qApp->property("ravikApplicationTitle").toString() : QString();
    return title.isEmpty() ? QString::fromUtf8(kWarningCaption) : title;
}

// The window a box without one of its own belongs to: the active one, else the one in sight.
QWidget* windowInFront()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return w;
    return nullptr;
}

// A box sizes itself once shown (the caption room above, long texts): centred again then, so it
// stands in the middle of its window and not to one side. A window not shown yet (the login
// form while it connects) has no place on the screen: its box stands in the screen's middle,
// where the window will open.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QRect area;
        if (owner && owner->isVisible())
            area = owner->frameGeometry();
        else if (QScreen* s = owner ? owner->screen() : screen())
            area = s->availableGeometry();
        if (area.isValid())
            move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
};

// A notice that found a dialog in front (the payment dialog that printed, closing at once)
// outlives it: once the dialog is done, the notice moves over the window the dialog belonged to.
void keepPastItsDialog(QMessageBox* box)
{
    auto* dialog = qobject_cast<QDialog*>(box->parentWidget() ? box->parentWidget()->window() : nullptr);
    if (!dialog || !dialog->parentWidget())
        return;
    QObject::connect(
        dialog, &QDialog::finished, box,
        [box, dialog] {
            const bool shown = box->isVisible();
            box->setParent(dialog->parentWidget()->window(), box->windowFlags());
            keepPastItsDialog(box);
            if (shown) {
                box->show(); // centred over its new window
                box->raise();
            }
        },
        Qt::SingleShotConnection);
}

int show(QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    // A box with no window of its own is centred on the window in front, never on the screen's
    // corner.
    if (!parent)
        parent = windowInFront();
    CentredBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    fitCaption(box);
    return box.exec();
}

class MessageBoxPrompter : public Prompter {
public:
    void warn(const QString& text, QWidget* parent) override
    {
        show(QMessageBox::Warning, QString::fromUtf8(kWarningCaption), text, QMessageBox::Ok, QMessageBox::NoButton, parent);
    }
    void warnWithCaption(const QString& caption, const QString& text, QWidget* parent) override
    {
        show(QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::NoButton, parent);
    }
    void info(const QString& text, QWidget* parent) override
    {
        show(QMessageBox::Information, systemCaption(), text, QMessageBox::Ok, QMessageBox::NoButton, parent);
    }
    bool confirm(const QString& text, QWidget* parent) override
    {
        return show(QMessageBox::Question, systemCaption(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    QMessageBox::Ok, parent)
            == QMessageBox::Ok;
    }
    bool ask(const QString& text, QWidget* parent) override
    {
        return show(QMessageBox::Question, systemCaption(), text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes, parent)
            == QMessageBox::Yes;
    }
    void plain(const QString& text, QWidget* parent) override
    {
        // A notice is information like any other: the information icon under the system's caption.
        info(text, parent);
    }
};

QPointer<QMessageBox>& noticeBox()
{
    static QPointer<QMessageBox> box;
    return box;
}

std::unique_ptr<Prompter>& slot()
{
    static std::unique_ptr<Prompter> p = std::make_unique<MessageBoxPrompter>();
    return p;
}

} // namespace

void Prompter::notice(const QString& text, QWidget* parent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPointer<QMessageBox>& box = noticeBox();
    if (!box) {
        const bool given = parent != nullptr;
        if (!given)
            parent = windowInFront();
        box = new CentredBox(QMessageBox::Information, systemCaption(), text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        // The clerk's keys stay where they were (the next payment, the next search).
        box->setAttribute(Qt::WA_ShowWithoutActivating);
        fitCaption(*box);
        if (!given) // what a window's own work says goes with the window; the rest stays in sight
            keepPastItsDialog(box);
    }
    box->setText(text);
    box->show();
    box->raise();
}

Prompter& Prompter::instance() { return *slot(); }

void Prompter::install(std::unique_ptr<Prompter> prompter)
{
    slot() = prompter ? std::move(prompter) : std::make_unique<MessageBoxPrompter>();
}

} // namespace ravik
