/*
 * Lays a line edit and two arrow buttons side by side in one container; both buttons share one
 * step function that rewrites the edit's text.
 */
#include "charging/number_spin_box.h"

#include "printing/document_numbers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace ravik {

QWidget* numberWithSpin(QLineEdit* edit, const char* spinName, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(edit);
    auto* up = new QToolButton(box);
    up->setObjectName(QString::fromLatin1(spinName));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(box);
    down->setArrowType(Qt::DownArrow);
    l->addWidget(up);
    l->addWidget(down);
    // The text is parsed at each click; text that gives no number stays untouched.
    auto step = [edit](int by) {
        if (const auto v = NumberBoxValue(edit->text()))
            edit->setText(QString::number(*v + by));
    };
    // With the edit as context, the connection ends with it, before the captured pointer could
    // dangle.
    QObject::connect(up, &QToolButton::clicked, edit, [step] { step(1); });
    QObject::connect(down, &QToolButton::clicked, edit, [step] { step(-1); });
    return box;
}

} // namespace ravik
