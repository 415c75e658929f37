#include "core/settings/theme_window.h"

#include "core/operators/form_helpers.h"
#include "core/platform/program_folder.h"
#include "core/ui/clerk_style.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace ravik {

TForm908::TForm908(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm908"));
    setWindowTitle(QStringLiteral("设置系统风格"));
    forms::withoutTitleButtons(this);

    auto* styleBox = new QGroupBox(QStringLiteral("窗口风格"), this);
    switcher_ = new QComboBox(styleBox);
    switcher_->setObjectName(QStringLiteral("TeThemeSwitcher1"));
    switcher_->addItem(QStringLiteral("<Theme's Switcher>"));
    switcher_->addItems(QStyleFactory::keys());
    auto* styleForm = new QFormLayout(styleBox);
    styleForm->addRow(QStringLiteral("风格列表："), switcher_);

    // The tone sliders are kept for the familiar layout; moving them changes nothing.
    auto* toneBox = new QGroupBox(QStringLiteral("窗口色调"), this);
    auto* toneForm = new QFormLayout(toneBox);
    const char* const names[2] = {"TeTrackBar1", "TeTrackBar2"};
    const char* const captions[2] = {"颜色：", "光度："};
    for (int i = 0; i < 2; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, toneBox);
        slider->setObjectName(QString::fromLatin1(names[i]));
        slider->setRange(-125, 125);
        slider->setValue(0);
        toneForm->addRow(QString::fromUtf8(captions[i]), slider);
    }

    auto* saveButton = forms::button(QStringLiteral("保存"), "TeThemeButton1", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(styleBox);
    layout->addWidget(toneBox);
    layout->addLayout(buttons);

    connect(switcher_, &QComboBox::activated, this, &TForm908::styleChosen);
    connect(saveButton, &QPushButton::clicked, this, &TForm908::saveClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm908::styleChosen(int index)
{
    if (index <= 0)
        return; // the switcher's own heading
    if (QStyle* style = QStyleFactory::create(switcher_->itemText(index)))
        useClerkStyle(style);
}

void TForm908::saveClicked()
{
    // ryxo.txt is rewritten as an empty file, and made when the installation has none.
    QFile file(programPath(QStringLiteral("ryxo.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warn(systemErrorText(file.fileName() + QStringLiteral(": ") + file.errorString()), this);
        return;
    }
    file.close();
    info(QStringLiteral("保存成功！"), this);
}

} // namespace ravik
