/*
 * Gives text boxes a context menu of 30 shared phrases that can be inserted or replaced by
 * selected text. The phrases live in the application context, so every ClipboardMenus object works
 * on the same list, while the menu captions are copies that change only in refresh().
 */
#include "accounts/windows/clipboard_menus.h"

#include "core/app_context.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace ravik {

namespace {

constexpr int kSlots = 30;

// The text box behind a box: a line edit, or the line edit of a combo box that takes typing.
QLineEdit* lineOf(QWidget* box)
{
    if (auto* e = qobject_cast<QLineEdit*>(box))
        return e;
    if (auto* c = qobject_cast<QComboBox*>(box))
        return c->isEditable() ? c->lineEdit() : nullptr;
    return nullptr;
}

QStringList& lines()
{
    QStringList& l = appContext().ClipboardLines;
    while (l.size() < kSlots)
        l << QString();
    return l;
}

} // namespace

void pushClipboardLine(QStringList& lines, const QString& text)
{
    while (lines.size() < kSlots)
        lines << QString();
    // Runs from the end so that each phrase is copied before it is overwritten: a, b, c becomes x,
    // a, b. Upwards, the first phrase would fill all slots.
    for (int k = kSlots - 1; k >= 1; --k)
        lines[k] = lines[k - 1];
    lines[0] = text;
}

ClipboardMenus::ClipboardMenus(QWidget* window)
    : window_(window)
{
}

void ClipboardMenus::attach(QWidget* box)
{
    auto* menu = new QMenu(window_);
    menu->setObjectName(box->objectName() + QStringLiteral("Menu"));
    menu->addAction(QStringLiteral("添加入剪切板"), window_, [this, box] { push(box); });
    menu->addSeparator();
    // refresh() relies on this order: action 0 pushes, 1 is the separator, and slot k is action k
    // + 1.
    for (int k = 1; k <= kSlots; ++k)
        menu->addAction(QString(), window_, [this, box, k] { insert(box, k); });
    // In an editable combo box the right click lands on the inner line edit, so the menu is hooked
    // there; the entry still records the box itself for menuOf.
    QWidget* target = lineOf(box) ? static_cast<QWidget*>(lineOf(box)) : box;
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(target, &QWidget::customContextMenuRequested, menu,
                     [menu, target](const QPoint& at) { menu->popup(target->mapToGlobal(at)); });
    entries_.push_back({box, menu});
}

void ClipboardMenus::refresh()
{
    const QStringList& l = lines();
    for (const Entry& e : entries_) {
        const QList<QAction*> actions = e.menu->actions();
        for (int k = 1; k <= kSlots && k + 1 < actions.size(); ++k)
            actions[k + 1]->setText(l[k - 1]);
    }
}

QMenu* ClipboardMenus::menuOf(QWidget* box) const
{
    for (const Entry& e : entries_)
        if (e.box == box)
            return e.menu;
    return nullptr;
}

void ClipboardMenus::insert(QWidget* box, int slot)
{
    QLineEdit* line = lineOf(box);
    if (!line || slot < 1 || slot > kSlots)
        return; // a pick list takes no typing
    line->insert(lines()[slot - 1]); // replaces the selection; runs the change handlers as typing does
}

void ClipboardMenus::push(QWidget* box)
{
    QLineEdit* line = lineOf(box);
    pushClipboardLine(lines(), line ? line->selectedText() : QString());
    // Updates this object's menus only; another object's captions change at its own refresh().
    refresh();
}

} // namespace ravik
