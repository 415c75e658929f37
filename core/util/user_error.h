#pragma once
// An error the user is meant to read: its text is the system's own message, shown as it stands.
#include <QString>
#include <stdexcept>

namespace ravik {

class UserError : public std::runtime_error {
public:
    explicit UserError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// What the system underneath (database driver, file system) reports is in English: the clerk reads
// our own sentence first, then the system's text for whoever has to mend it.
inline QString systemErrorText(const QString& systemText)
{
    return QStringLiteral("操作没有完成，系统报告的原因：") + systemText;
}

} // namespace ravik
