/*
 * Asks whether the sanitation fee list is wanted for the current or the previous month and starts
 * the export. The choice is not passed as an argument: it is left in the application context.
 */
#include "collection/windows/sanitation_file_window.h"

#include "collection/sanitation_files.h"
#include "core/app_context.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ravik {

TForm200902::TForm200902(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm200902"));
    setWindowTitle(QStringLiteral("发送市政文件"));
    // With CustomizeWindowHint only the listed decorations appear, so the title bar has no close
    // button and the user leaves through the dialog's own buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    current_ = new QRadioButton(QStringLiteral("当月"), group);
    current_->setObjectName(QStringLiteral("RadioGroup1Item0"));
    previous_ = new QRadioButton(QStringLiteral("上月"), group);
    previous_->setObjectName(QStringLiteral("RadioGroup1Item1"));
    // One month is preselected, so the export never starts without a choice.
    current_->setChecked(true);
    auto* choices = new QHBoxLayout(group);
    choices->addWidget(current_);
    choices->addWidget(previous_);

    BitBtn1 = new QPushButton(QStringLiteral("确认生成"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The layout holds the dialog at its size hint, so it cannot be resized on platforms that
    // ignore the Windows hint either.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
}

// The month is stored as "0" for the current and "1" for the previous one, and this must happen
// before the export is called. The handler does not close the dialog, so the other month can be
// exported next.
void TForm200902::BitBtn1Click()
{
    appContext().MunicipalFileMonth = current_->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    ExportSanitationFeeList(this);
}

} // namespace ravik
