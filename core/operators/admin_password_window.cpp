/*
 * Changes the administrator password from the old one and a new one. Both texts go as typed to
 * ChangeAdministratorPassword, which signals a refusal with a UserError; the dialog then starts
 * over with empty boxes, while success closes it.
 */
#include "core/operators/admin_password_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operators.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravik {

TForm67::TForm67(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm67"));
    setWindowTitle(QStringLiteral("更改系统管理员密码"));
    edit1_ = forms::passwordEdit("Edit1", this);
    edit2_ = forms::passwordEdit("Edit2", this);
    auto* okButton = forms::button(QStringLiteral("确认"), "TeThemeButton1", this);
    auto* cancelButton = forms::button(QStringLiteral("取消"), "TeThemeButton2", this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("旧密码："), edit1_);
    form->addRow(QStringLiteral("新密码："), edit2_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    setEnterChain({edit1_, edit2_, okButton});
    connect(okButton, &QPushButton::clicked, this, &TForm67::confirmClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Db is a complete type: the header only declares it, and unique_ptr needs the
// full type to delete it.
TForm67::~TForm67() = default;

void TForm67::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Set on every show, after the base class has handled the event, so typing starts at the old
    // password.
    edit1_->setFocus();
}

void TForm67::confirmClicked()
{
    try {
        ChangeAdministratorPassword(*db_, edit1_->text(), edit2_->text());
    } catch (const UserError& e) {
        warn(e.message(), this);
        edit1_->clear();
        edit2_->clear();
        edit1_->setFocus();
        return;
    }
    info(operator_text::kPasswordChanged, this);
    accept();
}

} // namespace ravik
