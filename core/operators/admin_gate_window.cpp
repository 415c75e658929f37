/*
 * Guards operator maintenance with the administrator password. Construction asks the database
 * whether one exists, and firstPassword_ then decides the captions, the visible boxes, the Enter
 * order and whether confirming sets a password or checks one. Success in either mode goes through
 * openMaintenance, which hides the gate, runs the maintenance dialog and ends this one as
 * accepted; a failure clears the entry and keeps the gate open.
 */
#include "core/operators/admin_gate_window.h"

#include "core/app_context.h"
#include "core/db/db.h"
#include "core/operators/form_helpers.h"
#include "core/operators/operator_maintenance_window.h"
#include "core/operators/operators.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace ravik {

TForm34::TForm34(QWidget* parent)
    : QDialog(parent)
    , db_(std::make_unique<Db>(appContext().Connection))
{
    setObjectName(QStringLiteral("TForm34"));
    setWindowTitle(QStringLiteral("请输入系统管理员密码"));
    forms::withoutTitleButtons(this);
    // Wide enough for the whole caption in the title bar.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 120);

    // Read before the widgets are built because captions and visible rows depend on it. It is not
    // read again, so the window keeps its mode until it closes.
    firstPassword_ = !AdministratorPasswordIsSet(*db_);

    label1_ = new QLabel(firstPassword_ ? QStringLiteral("设置新密码：") : QStringLiteral("密码："), this);
    edit1_ = forms::passwordEdit("Edit1", this);
    label2_ = new QLabel(QStringLiteral("确认新密码："), this);
    edit2_ = forms::passwordEdit("Edit2", this);
    label2_->setVisible(firstPassword_);
    edit2_->setVisible(firstPassword_);
    okButton_ = forms::button(QStringLiteral("确认"), "TeThemeButton1", this);
    auto* exitButton = forms::button(QStringLiteral("退出"), "TeThemeButton2", this);

    auto* grid = new QGridLayout;
    grid->addWidget(label1_, 0, 0);
    grid->addWidget(edit1_, 0, 1);
    grid->addWidget(label2_, 1, 0);
    grid->addWidget(edit2_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(exitButton);
    auto* layout = new QVBoxLayout(this);
    if (firstPassword_)
        layout->addWidget(new QLabel(QStringLiteral("尚未设置系统管理员密码，请输入新密码两次。"), this));
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The first box needs its own action because its next stop depends on the mode; the chain
    // covers the fixed step from edit2_ to the button.
    setEnterAction(edit1_, [this] { edit1Return(); });
    setEnterChain({edit2_, okButton_});
    connect(okButton_, &QPushButton::clicked, this, &TForm34::confirmClicked);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    edit1_->setFocus();
}

TForm34::~TForm34() = default;

void TForm34::edit1Return()
{
    if (edit1_->text().isEmpty()) {
        warn(operator_text::kEnterPassword, this);
        edit1_->setFocus();
        return;
    }
    if (firstPassword_)
        edit2_->setFocus();
    else
        okButton_->setFocus();
}

void TForm34::confirmClicked()
{
    try {
        if (firstPassword_) {
            // Takes both entries and reports a refusal by throwing, so the message below appears
            // only after success.
            SetFirstAdministratorPassword(*db_, edit1_->text(), edit2_->text());
            info(operator_text::kAdminPasswordSet, this);
        } else if (!CheckAdministratorPassword(*db_, edit1_->text())) {
            warn(operator_text::kWrongPassword, this);
            edit1_->clear();
            edit1_->setFocus();
            return;
        }
    } catch (const UserError& e) {
        warn(e.message(), this);
        edit1_->clear();
        edit2_->clear();
        edit1_->setFocus();
        return;
    }
    openMaintenance();
}

void TForm34::openMaintenance()
{
    // The gate closes itself before the maintenance window opens.
    hide();
    try {
        // Parented to the gate's own parent, since the gate is hidden by now. Construction opens a
        // connection and may throw; the gate still ends as accepted.
        TForm32 maintenance(parentWidget());
        maintenance.exec();
    } catch (const UserError& e) {
        warn(e.message(), parentWidget());
    }
    accept();
}

} // namespace ravik
