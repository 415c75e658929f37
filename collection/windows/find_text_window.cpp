/*
 * Asks for a search text in a single box, where Enter accepts the dialog and the caller then reads
 * text().
 */
#include "collection/windows/find_text_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ravik {

TForm342::TForm342(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm342"));
    setWindowTitle(QStringLiteral("查找内容"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("Edit1"));
    auto* all = new QVBoxLayout(this);
    all->addWidget(new QLabel(QStringLiteral("查找内容:"), this));
    all->addWidget(text_);
    connect(text_, &QLineEdit::returnPressed, this, &QDialog::accept);
    resize(300, 90);
}

QString TForm342::text() const { return text_->text(); }

// Focus is set on each showing, not once in the constructor, so a reused dialog is ready for
// typing again.
void TForm342::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    text_->setFocus();
}

} // namespace ravik
