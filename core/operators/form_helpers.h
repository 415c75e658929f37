#pragma once
// Small builders shared by the operator, settings and month-end dialogs.
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace ravik::forms {

// A dialog without title-bar buttons (the windows close only through their own buttons).
inline void withoutTitleButtons(QDialog* d)
{
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

inline QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

inline QLineEdit* lineEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Password boxes show "*" for each typed character.
inline QLineEdit* passwordEdit(const char* name, QWidget* parent)
{
    auto* e = lineEdit(name, parent);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

// Creates a window whose creation opens its database connection and reads its rows; a failure
// reaches the user as its message and opens nothing (nullptr).
template <class Window>
QWidget* createOrWarn(QWidget* parent)
{
    try {
        return new Window(parent);
    } catch (const UserError& e) {
        warn(e.message(), parent);
        return nullptr;
    }
}

} // namespace ravik::forms
