#pragma once
// Shared pieces of the code-table, department, fee and bank-picker tests.
#include "core/app_context.h"
#include "core/db/db.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace ravik::test {

// A login state for windows opened in a test; the default state comes back when it goes.
struct ScopedAppContext {
    AppContext ctx;
    explicit ScopedAppContext(const ConnectionSettings& connection)
    {
        ctx.Connection = connection;
        ctx.ConnectionCopy = connection;
        ctx.DepartmentCode = QStringLiteral("2");
        ctx.FeeNames = {"污水处理费", "卫生费", "治安费", "水资源费"};
        setAppContext(&ctx);
    }
    ~ScopedAppContext() { setAppContext(nullptr); }
};

// Key presses carrying the characters (Chinese ones included, which QTest's key table lacks).
inline void typeKeys(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Types into an input of a dialog as a user would (replacing what it holds).
inline void type(QWidget* dialog, const QString& column, const QString& text)
{
    QWidget* w = dialog->findChild<QWidget*>(column);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->lineEdit()->clear();
        typeKeys(c->lineEdit(), text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->clear();
        typeKeys(e, text);
    } else {
        ADD_FAILURE() << "no input " << column.toStdString();
    }
}

inline QString shown(QWidget* dialog, const QString& column)
{
    QWidget* w = dialog->findChild<QWidget*>(column);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return QStringLiteral("<no input>");
}

inline void clickButton(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace ravik::test
