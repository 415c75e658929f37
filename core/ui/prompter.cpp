#include "core/ui/prompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>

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

int show(QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    QMessageBox box(icon, caption, text, buttons, parent);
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
        show(QMessageBox::Information, QString::fromUtf8(kWarningCaption), text, QMessageBox::Ok, QMessageBox::NoButton,
             parent);
    }
    bool confirm(const QString& text, QWidget* parent) override
    {
        return show(QMessageBox::Question, QString::fromUtf8(kWarningCaption), text, QMessageBox::Ok | QMessageBox::Cancel,
                    QMessageBox::Ok, parent)
            == QMessageBox::Ok;
    }
    bool ask(const QString& text, QWidget* parent) override
    {
        return show(QMessageBox::Question, QString::fromUtf8(kWarningCaption), text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes, parent)
            == QMessageBox::Yes;
    }
    void plain(const QString& text, QWidget* parent) override
    {
        // No icon and no "警告": the program's own title is the caption.
        show(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, QMessageBox::NoButton,
             parent);
    }
};

std::unique_ptr<Prompter>& slot()
{
    static std::unique_ptr<Prompter> p = std::make_unique<MessageBoxPrompter>();
    return p;
}

} // namespace

Prompter& Prompter::instance() { return *slot(); }

void Prompter::install(std::unique_ptr<Prompter> prompter)
{
    slot() = prompter ? std::move(prompter) : std::make_unique<MessageBoxPrompter>();
}

} // namespace ravik
