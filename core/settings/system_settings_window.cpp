#include "core/settings/system_settings_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/settings/system_settings.h"
#include "core/ui/number_box.h"
#include "core/ui/prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ravik {

namespace {
const QString kStation1 = QStringLiteral("一号机");
const QString kStation2 = QStringLiteral("二号机");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
} // namespace

TForm63::TForm63(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm63"));
    setWindowTitle(QStringLiteral("系统设置"));
    forms::withoutTitleButtons(this);

    // Department settings
    auto* valuesBox = new QGroupBox(QStringLiteral("滞纳金及关机设置"), this);
    maskEdit2_ = forms::lineEdit("MaskEdit2", valuesBox);
    maskEdit2_->setInputMask(QStringLiteral("00:00"));
    maskEdit2_->setText(QStringLiteral("21:00"));
    // A rate and an amount: letters are refused, decimals kept as typed.
    edit9_ = new NumberBox(QStringLiteral("0"), NumberBox::kAnyDecimals, valuesBox);
    edit9_->setObjectName(QStringLiteral("Edit9"));
    edit12_ = new NumberBox(QStringLiteral("0.01"), NumberBox::kAnyDecimals, valuesBox);
    edit12_->setObjectName(QStringLiteral("Edit12"));
    auto* valuesGrid = new QGridLayout(valuesBox);
    valuesGrid->addWidget(new QLabel(QStringLiteral("关机时间："), valuesBox), 0, 0);
    valuesGrid->addWidget(maskEdit2_, 0, 1);
    valuesGrid->addWidget(new QLabel(QStringLiteral("滞纳金率："), valuesBox), 1, 0);
    valuesGrid->addWidget(edit9_, 1, 1);
    valuesGrid->addWidget(new QLabel(QStringLiteral("最少滞纳金："), valuesBox), 2, 0);
    valuesGrid->addWidget(edit12_, 2, 1);
    valuesGrid->addWidget(new QLabel(QStringLiteral("元"), valuesBox), 2, 2);

    auto* feesBox = new QGroupBox(QStringLiteral("是否收滞纳金"), this);
    auto* feesLayout = new QHBoxLayout(feesBox);
    const char* const feeCaptions[4] = {"水费", "排污费", "卫生费", "冶安费"};
    for (int i = 0; i < 4; ++i) {
        feeBoxes_[i] = new QCheckBox(QString::fromUtf8(feeCaptions[i]), feesBox);
        feeBoxes_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        feesLayout->addWidget(feeBoxes_[i]);
    }

    // Workstation options
    auto* stationBox = new QGroupBox(QStringLiteral("本机设置"), this);
    checkBox6_ = new QCheckBox(QStringLiteral("是否在本机启用电话查询"), stationBox);
    checkBox6_->setObjectName(QStringLiteral("CheckBox6"));
    checkBox7_ = new QCheckBox(QStringLiteral("是否在本机启用自动关机"), stationBox);
    checkBox7_->setObjectName(QStringLiteral("CheckBox7"));
    checkBox8_ = new QCheckBox(QStringLiteral("是否在本机每天结算滞纳金"), stationBox);
    checkBox8_->setObjectName(QStringLiteral("CheckBox8"));
    auto* radioGroup7 = new QGroupBox(QStringLiteral("本机所属机号"), stationBox);
    radioGroup7->setObjectName(QStringLiteral("RadioGroup7"));
    station1_ = new QRadioButton(kStation1, radioGroup7);
    station1_->setObjectName(QStringLiteral("RadioGroup7_0"));
    station2_ = new QRadioButton(kStation2, radioGroup7);
    station2_->setObjectName(QStringLiteral("RadioGroup7_1"));
    auto* radioLayout = new QHBoxLayout(radioGroup7);
    radioLayout->addWidget(station1_);
    radioLayout->addWidget(station2_);
    auto* stationLayout = new QVBoxLayout(stationBox);
    stationLayout->addWidget(checkBox6_);
    stationLayout->addWidget(checkBox7_);
    stationLayout->addWidget(checkBox8_);
    stationLayout->addWidget(radioGroup7);

    auto* saveButton = forms::button(QStringLiteral("保存"), "TeThemeButton4", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton9", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(exitButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(valuesBox);
    layout->addWidget(feesBox);
    layout->addWidget(stationBox);
    layout->addLayout(buttons);

    // Creation: workstation options first, then the department's rows.
    IniValues& ini = appContext().Ini;
    station1_->setChecked(true);
    if (ini.StationName == kStation2)
        station2_->setChecked(true);
    checkBox6_->setChecked(ini.PhoneQuery == kTrue);
    checkBox7_->setChecked(ini.AutoShutdown == kTrue);
    checkBox8_->setChecked(ini.AutoLateFee == kTrue);

    const DepartmentSettingsView view = OpenDepartmentSettings(*db_, appContext().DepartmentCode);
    for (int i = 0; i < 4; ++i)
        feeBoxes_[i]->setChecked(view.switches[i]);
    if (view.shutdownTime)
        maskEdit2_->setText(*view.shutdownTime);
    if (view.minLateFee)
        edit12_->setText(*view.minLateFee);
    if (view.lateFeeRate)
        edit9_->setText(*view.lateFeeRate);

    // The workstation options take effect in the login state at once; "退出" keeps them.
    connect(checkBox6_, &QCheckBox::toggled, this, [](bool on) { appContext().Ini.PhoneQuery = on ? kTrue : kFalse; });
    connect(checkBox7_, &QCheckBox::toggled, this, [](bool on) { appContext().Ini.AutoShutdown = on ? kTrue : kFalse; });
    connect(checkBox8_, &QCheckBox::toggled, this, [](bool on) { appContext().Ini.AutoLateFee = on ? kTrue : kFalse; });
    connect(station1_, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            appContext().Ini.StationName = kStation1;
    });
    connect(station2_, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            appContext().Ini.StationName = kStation2;
    });
    connect(saveButton, &QPushButton::clicked, this, &TForm63::saveClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

TForm63::~TForm63() = default;

void TForm63::saveClicked()
{
    DepartmentSettingsEntry entry;
    entry.shutdownTime = maskEdit2_->text();
    entry.minLateFee = edit12_->text();
    entry.lateFeeRate = edit9_->text();
    for (int i = 0; i < 4; ++i)
        entry.switches[i] = feeBoxes_[i]->isChecked();
    try {
        SaveSystemSettings(*db_, appContext().DepartmentCode, entry, appContext().Ini);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    info(settings_text::kSaved, this);
    accept();
}

} // namespace ravik
