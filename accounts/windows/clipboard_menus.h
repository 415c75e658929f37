#pragma once
// The snippet menus of the customer entry forms: 30 phrases shared by the whole run
// (ClipboardLines, first filled from PASTE.TXT); an item inserts its phrase at the caret and
// "添加入剪切板" pushes the box's selected text in as the newest phrase.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace ravik {

// Pushes text in as slot 1; the others move down one and the thirtieth is dropped.
void pushClipboardLine(QStringList& lines, const QString& text);

class ClipboardMenus {
public:
    explicit ClipboardMenus(QWidget* window);
    // Gives the box (a QLineEdit or a QComboBox) its menu. The captions stay empty until refresh().
    void attach(QWidget* box);
    // RefreshClipboardMenus: item k of every menu shows slot k.
    void refresh();
    QMenu* menuOf(QWidget* box) const;

    // The routines every item runs.
    void insert(QWidget* box, int slot); // slot 1..30
    void push(QWidget* box);

private:
    struct Entry {
        QPointer<QWidget> box;
        QMenu* menu;
    };
    QWidget* window_;
    QList<Entry> entries_;
};

} // namespace ravik
