/*
 * Puts a dialog around LoginService. prepare() has to run first: it fills the boxes from the ini
 * values and the database and returns false when the login cannot go on. confirmClicked() then
 * hands the typed texts to the service and turns its Outcome into staying, rejecting or accepting.
 * The connection and the count of wrong passwords live in the service, so this code holds only
 * widgets, the splash and the caller's context. Signal blockers keep the filling of the boxes from
 * running handlers meant for the user.
 */
#include "core/login/login_window.h"

#include "core/main_window/startup_state.h"
#include "core/operators/form_helpers.h"
#include "core/platform/local_clock.h"
#include "core/platform/program_folder.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"
#include "core/ui/window_registry.h"
#include "core/util/user_error.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace ravik {

// CustomizeWindowHint drops the default title bar buttons, so the title appears without a close
// button; 取消 or Escape ends the login.
TRxLoginForm::TRxLoginForm(AppContext& ctx, QWidget* splash, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , ctx_(ctx)
    , splash_(splash)
    , service_(programFolder())
{
    setObjectName(QStringLiteral("TRxLoginForm"));
    setWindowTitle(QStringLiteral("系统登陆"));

    RxLabel4 = new QLabel(QStringLiteral("MIS管理系统"), this);
    RxLabel4->setObjectName(QStringLiteral("RxLabel4"));
    RxLabel4->setAlignment(Qt::AlignCenter);
    QFont titleFont = RxLabel4->font();
    titleFont.setPointSize(titleFont.pointSize() + 8);
    titleFont.setBold(true);
    RxLabel4->setFont(titleFont);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMaxVisibleItems(30);
    // By default an editable box adds the typed text to its list on Enter; NoInsert keeps the list
    // to the names the service gave.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Edit1 = forms::passwordEdit("Edit1", this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);

    TeThemeButton3 = new QPushButton(QStringLiteral("确认"), this);
    TeThemeButton3->setObjectName(QStringLiteral("TeThemeButton3"));
    TeThemeButton4 = new QPushButton(QStringLiteral("取消"), this);
    TeThemeButton4->setObjectName(QStringLiteral("TeThemeButton4"));
    // A QDialog clicks its default button when Enter is pressed in an edit box. With both flags
    // off, Enter in the password box follows the chain set below instead of confirming at once.
    for (QPushButton* b : {TeThemeButton3, TeThemeButton4}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称："), ComboBox1);
    form->addRow(QStringLiteral("用户密码："), Edit1);
    form->addRow(QStringLiteral("所属部门："), ComboBox2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(TeThemeButton3);
    buttons->addWidget(TeThemeButton4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RxLabel4);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedSize(380, 230);

    // Any change of the operator box (a choice or a typed character) moves on to the password.
    connect(ComboBox1, &QComboBox::textActivated, this, [this] { Edit1->setFocus(); });
    // textActivated and textEdited come only from the user's actions, so the setEditText() calls
    // in prepare() and fillOperators() do not move the focus.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { Edit1->setFocus(); });
    // Unlike those two, currentTextChanged also fires for changes made by code, which is why
    // prepare() blocks ComboBox2 while it writes to it.
    connect(ComboBox2, &QComboBox::currentTextChanged, this, [this] { departmentChanged(); });
    connect(TeThemeButton3, &QPushButton::clicked, this, [this] { confirmClicked(); });
    connect(TeThemeButton4, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the password box moves to 确认; Enter there confirms.
    setEnterChain({Edit1, TeThemeButton3});
    setEnterAction(TeThemeButton3, [this] { TeThemeButton3->click(); });
}

TRxLoginForm::~TRxLoginForm() = default;

bool TRxLoginForm::prepare()
{
    try {
        service_.loadIni();
    } catch (const UserError& e) {
        // Without ryxo.ini there is nothing to connect to; only cancelling leads on.
        warn(e.message(), this);
        return true;
    }
    {
        // Without the blockers, setting the department would run departmentChanged() before the
        // service has connected, and that would empty the operator name just restored.
        const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
        ComboBox1->setEditText(service_.ini().IniOperator);
        ComboBox2->setEditText(service_.ini().IniDepartment);
    }
    // One try covers the connection, both lists and the clock offer, so a failing query in any of
    // them ends in the handlers below.
    try {
        service_.connect();
        setWindowIcon(qApp->windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DesktopIcon) : qApp->windowIcon());
        RxLabel4->setText(service_.title());
        setApplicationTitle(RxLabel4->text());
        {
            const QSignalBlocker b2(ComboBox2);
            // Adding items to an empty box selects the first one and overwrites the edit text.
            // With "B" remembered and the list A, B, the box would read A; index -1 and the saved
            // text put B back.
            const QString text = ComboBox2->currentText();
            ComboBox2->addItems(service_.departments());
            ComboBox2->setCurrentIndex(-1);
            ComboBox2->setEditText(text);
        }
        // Has to follow the restored department text, which selects the operators; the blocked
        // signals mean departmentChanged() has not loaded them.
        fillOperators();
        // The splash goes before the question below, which it could cover. splash_ is a QPointer,
        // so a splash deleted in the meantime simply reads as null.
        if (splash_)
            splash_->close();
        if (const auto server = service_.serverClockToOffer()) {
            if (confirm(QStringLiteral("日期与服务器时间不符，选择确认更正当前电脑日期或取消进入系统！"), this))
                LocalClockSetter::instance().setLocalClock(*server); // a refusal leaves the clock alone
        }
    } catch (const EmptyDatabaseError& e) {
        if (splash_)
            splash_->close();
        warn(e.message(), this);
        if (QWidget* setup = createRegisteredWindow(QStringLiteral("TREGSQL"), this)) {
            // The form opens on 创建数据库, the one step the empty database needs.
            if (auto* create = setup->findChild<QPushButton*>(QStringLiteral("TeThemeButton1")))
                create->setFocus();
            if (auto* d = qobject_cast<QDialog*>(setup))
                d->exec();
            delete setup;
        }
        // False whatever was done in the set-up form, because connect() is not tried again in this
        // window.
        return false;
    } catch (const std::exception&) {
        if (splash_)
            splash_->close();
        warnWithCaption(QStringLiteral("连接失败"),
                        QStringLiteral("连接服务器失败！请检查网线或服务器是否开启或服务器未设置正确!\n按确定进入服务器设置界面！"), this);
        if (QWidget* setup = createRegisteredWindow(QStringLiteral("TREGSQL"), this)) {
            if (auto* d = qobject_cast<QDialog*>(setup))
                d->exec();
            delete setup;
        }
        return false;
    }
    return true;
}

// Reloads the operators but keeps the typed name, where departmentChanged() empties it. Errors
// pass to the caller, so in prepare() a failure here counts as a failed connection.
void TRxLoginForm::fillOperators()
{
    const QSignalBlocker b(ComboBox1);
    const QString text = ComboBox1->currentText();
    ComboBox1->clear();
    ComboBox1->addItems(service_.operatorNames(ComboBox2->currentText()));
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(text);
}

void TRxLoginForm::departmentChanged()
{
    // Another department: its operators only, and the operator box starts empty.
    try {
        const QSignalBlocker b(ComboBox1);
        // Cleared before the query, so a failing query leaves an empty list and not the operators
        // of the previous department.
        ComboBox1->clear();
        ComboBox1->addItems(service_.operatorNames(ComboBox2->currentText()));
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(QString());
    } catch (const UserError& e) {
        warn(e.message(), this);
    }
}

void TRxLoginForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    Edit1->setFocus();
}

void TRxLoginForm::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Coming back to the window (after a message, or from another program) lands on the password.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Edit1->setFocus();
}

void TRxLoginForm::confirmClicked()
{
    LoginService::Outcome outcome;
    // When the service throws, the dialog stays open with the typed texts untouched.
    try {
        outcome = service_.confirm(ComboBox1->currentText(), ComboBox2->currentText(), Edit1->text(), ctx_);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    // The messages come before the outcome is acted on, so the reason for a Cancel is read while
    // the window is still there.
    for (const QString& m : outcome.messages)
        warn(m, this);
    switch (outcome.kind) {
    case LoginService::Outcome::Stay:
        // Only a wrong password empties the box; other reasons to stay keep it. The case is
        // recognised by the text of the first message, so that wording must stay the same here and
        // in LoginService. value(0) gives an empty string when there are no messages.
        if (service_.wrongPasswords() > 0 && outcome.messages.value(0) == QStringLiteral("密码错误！")) {
            Edit1->clear();
            Edit1->setFocus();
        }
        break;
    case LoginService::Outcome::Cancel:
        reject();
        break;
    case LoginService::Outcome::Accept:
        if (splash_)
            splash_->hide();
        // Makes exec() return Accepted, which TFORM1::login() reports as true; the service has
        // filled ctx_ by then.
        accept();
        break;
    }
}

} // namespace ravik
