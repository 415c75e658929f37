#include "core/ui/prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace ravik {

const char* const kWarningCaption = "警告";

namespace {

class MessageBoxPrompter : public Prompter {
public:
    void warn(const QString& text, QWidget* parent) override
    {
        QMessageBox::warning(parent, QString::fromUtf8(kWarningCaption), text, QMessageBox::Ok);
    }
    void warnWithCaption(const QString& caption, const QString& text, QWidget* parent) override
    {
        QMessageBox::warning(parent, caption, text, QMessageBox::Ok);
    }
    void info(const QString& text, QWidget* parent) override
    {
        QMessageBox::information(parent, QString::fromUtf8(kWarningCaption), text, QMessageBox::Ok);
    }
    bool confirm(const QString& text, QWidget* parent) override
    {
        return QMessageBox::question(parent, QString::fromUtf8(kWarningCaption), text,
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
            == QMessageBox::Ok;
    }
    bool ask(const QString& text, QWidget* parent) override
    {
        return QMessageBox::question(parent, QString::fromUtf8(kWarningCaption), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::Yes;
    }
    void plain(const QString& text, QWidget* parent) override
    {
        // No icon and no "警告": the program's own title is the caption.
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
        box.exec();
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
