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

} // namespace ravik
