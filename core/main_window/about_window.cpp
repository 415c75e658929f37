/*
 * Builds a small modal box in its constructor: a picture read from the program folder, the shared
 * application title, a version line completed by the caller's text, and one button that closes it.
 */
#include "core/main_window/about_window.h"

#include "core/main_window/startup_state.h"
#include "core/platform/program_folder.h"
#include "core/ui/prompter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravik {

Tab::Tab(const QString& versionDate, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Tab"));
    setWindowTitle(QStringLiteral("关于收费系统"));

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    const QString picture = programPath(QStringLiteral("ico/about.bmp"));
    QPixmap pixmap;
    // A missing file and one that cannot be decoded get the same message. The box still opens
    // afterwards, with an empty picture label.
    if (!QFileInfo::exists(picture) || !pixmap.load(picture))
        warn(QStringLiteral("无法打开文件 %1").arg(QDir::toNativeSeparators(picture)), this);
    else
        image->setPixmap(pixmap);

    auto* label2 = new QLabel(applicationTitle(), this);
    label2->setObjectName(QStringLiteral("Label2"));
    // The caller passes the whole panel text, so its prefix 系统版本日期： appears inside the parentheses
    // as well.
    auto* label1 = new QLabel(QStringLiteral("v2.2(%1)").arg(versionDate), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("TeThemeButton1"));
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image, 0, Qt::AlignCenter);
    layout->addWidget(label2);
    layout->addWidget(label1);
    layout->addWidget(exit, 0, Qt::AlignRight);
}

} // namespace ravik
