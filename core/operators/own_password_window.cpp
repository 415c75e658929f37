/*
 * Asks for the old and the new password and has ChangeOwnPassword check the one and store the
 * other. The operator is not chosen here: the name comes from the application context when the
 * button is pressed. Success shows a message and closes the dialog as accepted; a UserError shows
 * its text and leaves the dialog open for another try.
 */
#include "core/operators/own_password_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operators.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ravik {

TForm408::TForm408(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm408"));
    // The window has no caption. An empty title would make the window system show the program's
    // file name ("ravik") instead, so the title bar is given a blank.
    setWindowTitle(QStringLiteral(" "));
    forms::withoutTitleButtons(this);

    edit3_ = forms::passwordEdit("Edit3", this);
    edit4_ = forms::passwordEdit("Edit4", this);
    auto* okButton = forms::button(QStringLiteral("确认新密码 "), "TeThemeButton1", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("输入旧密码："), edit3_);
    form->addRow(QStringLiteral("输入新密码："), edit4_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("（密码最多支持8位数字或字母,区分大小写）"), this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog

    setEnterChain({edit3_, edit4_, okButton});
    connect(okButton, &QPushButton::clicked, this, &TForm408::confirmClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where db.h makes Db complete, as unique_ptr needs for deleting it.
TForm408::~TForm408() = default;

void TForm408::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Set on each showing, so typing starts at the old password.
    edit3_->setFocus();
}

void TForm408::confirmClicked()
{
    try {
        ChangeOwnPassword(*db_, appContext().OperatorName, edit3_->text(), edit4_->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
        // Both fields are emptied, so the next try begins again from the old password.
        edit3_->clear();
        edit4_->clear();
        edit3_->setFocus();
        // Without this return the success message and accept() would follow a failure.
        return;
    }
    info(operator_text::kPasswordChanged, this);
    accept();
}

} // namespace ravik
