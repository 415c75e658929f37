/*
 * Edits one operator's rights as a grid of check boxes and, in the same save, the system-wide
 * ID-card switch. Picking a name reads the stored rights string and sets the boxes from it; saving
 * turns the boxes back into such a string and hands it over with the switch. The position of a box
 * in boxes_ is the position of its character in that string, so captions, boxes and stored text
 * share one order.
 */
#include "core/operators/operator_rights_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/admin_password_window.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operators.h"
#include "core/ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravik {

TForm16::TForm16(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm16"));
    setWindowTitle(QStringLiteral("设置操作员权限"));
    forms::withoutTitleButtons(this);

    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    comboBox1_->setMaxVisibleItems(30);
    comboBox1_->addItems(OperatorNames(*db_));
    comboBox1_->setCurrentIndex(-1); // no operator chosen until the administrator picks one
    comboBox1_->setMinimumWidth(160);

    // Swapping two captions would give the stored rights strings another meaning, as character i
    // belongs to caption i.
    static const char* const captions[kRightCount] = {"系统设置", "基本设置", "用户登记", "资料修改", "数据初始化",
                                                      "水表管理", "现金收费", "银行划款", "单位托收", "单位代交",
                                                      "客服查询", "查询资料", "汇总报表", "切换部门", "系统启用ID卡"};
    auto* rightsBox = new QGroupBox(QStringLiteral("操作员权限"), this);
    auto* rightsGrid = new QGridLayout(rightsBox);
    for (int i = 0; i < kRightCount; ++i) {
        boxes_[i] = new QCheckBox(QString::fromUtf8(captions[i]), rightsBox);
        boxes_[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        // Five rows of three: box 7 lands in row 2, column 1, both counted from zero.
        rightsGrid->addWidget(boxes_[i], i / 3, i % 3);
    }
    // Without a usable switch row the box stays unticked.
    if (const auto idCard = IdCardSwitch(*db_))
        boxes_[14]->setChecked(*idCard);

    auto* saveButton = forms::button(QStringLiteral("保存"), "TeThemeButton1", this);
    auto* adminButton = forms::button(QStringLiteral("更改系统管理员密码"), "TeThemeButton2", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton3", this);

    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("操作员："), comboBox1_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(adminButton);
    buttons->addStretch();
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rightsBox);
    layout->addLayout(buttons);

    // textActivated fires on a user's choice only, so setting the index or filling the list from
    // code does not run operatorChosen.
    connect(comboBox1_, &QComboBox::textActivated, this, &TForm16::operatorChosen);
    connect(saveButton, &QPushButton::clicked, this, &TForm16::saveClicked);
    connect(adminButton, &QPushButton::clicked, this, [this] {
        // Caught inside the slot, because an exception must not travel through Qt's event loop.
        try {
            TForm67 f(this);
            f.exec();
        } catch (const UserError& e) {
            warn(e.message(), this);
        }
    });
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

TForm16::~TForm16() = default;

void TForm16::operatorChosen(const QString& name)
{
    try {
        const auto rights = OperatorRights(*db_, name);
        if (!rights)
            return;
        // Starts from what the boxes show, since ApplyRights leaves some entries untouched: with
        // "01" the first box is cleared, the second ticked and the other thirteen keep their
        // state.
        RightBoxes state;
        for (int i = 0; i < kRightCount; ++i)
            state[i] = boxes_[i]->isChecked();
        ApplyRights(*rights, state);
        for (int i = 0; i < kRightCount; ++i)
            boxes_[i]->setChecked(state[i]);
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TForm16::saveClicked()
{
    RightBoxes state;
    for (int i = 0; i < kRightCount; ++i)
        state[i] = boxes_[i]->isChecked();
    // The last box is used twice, as the fifteenth character of the rights and as the switch.
    const bool idCard = boxes_[14]->isChecked();
    try {
        // With no operator chosen no rights are written, even to an operator saved without a name.
        const std::optional<QString> name =
            comboBox1_->currentIndex() >= 0 ? std::optional<QString>(comboBox1_->currentText()) : std::nullopt;
        // An edited switch row takes effect in the running program at once; a row appended
        // now is read at the next login.
        if (SaveOperatorRights(*db_, name, ComposeRights(state), idCard))
            appContext().IdCardRequired = idCard;
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Skips the success message; the boxes keep their ticks for another try.
        return;
    }
    info(operator_text::kRightsSaved, this);
}

} // namespace ravik
