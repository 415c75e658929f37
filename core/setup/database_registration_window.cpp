#include "core/setup/database_registration_window.h"

#include "core/config/ini_file.h"
#include "core/platform/process_killer.h"
#include "core/platform/program_folder.h"
#include "core/setup/database_creation.h"
#include "core/ui/enter_chain.h"
#include "core/ui/prompter.h"
#include "core/util/user_error.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ravik {

namespace {

const QString kSqlServer = QStringLiteral("SQL SERVER");
const QString kAccess = QStringLiteral("ACCESS");
const QString kMainProgram = QStringLiteral("ravik.EXE");

// Restores the cursor however the creation ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TREGSQL::TREGSQL(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TREGSQL"));
    setWindowTitle(QStringLiteral("数据库注册"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const QString& label, const QString& name, const QString& hint) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMinimumWidth(180);
        auto* l = new QLabel(label, this);
        l->setBuddy(edit);
        grid->addWidget(l, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(hint, this), row, 2);
        return edit;
    };
    Edit1 = addRow(0, QStringLiteral("服务器名："), QStringLiteral("Edit1"), QStringLiteral("(可以计算机名或IP)"));
    Edit2 = addRow(1, QStringLiteral("用户名："), QStringLiteral("Edit2"), QStringLiteral("(SQL SERVER用户,如sa)"));
    Edit3 = addRow(2, QStringLiteral("用户密码："), QStringLiteral("Edit3"), QStringLiteral("(SQL SERVER用户密码)"));
    Edit3->setEchoMode(QLineEdit::Password);

    RadioGroup1 = new QGroupBox(QStringLiteral("数据库类型(只有选择了SQLSERVER上面几项设置才有效)"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    radioItems_ = new QButtonGroup(this);
    auto* radioLayout = new QGridLayout(RadioGroup1); // two columns
    const QStringList items{kSqlServer, kAccess};
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], RadioGroup1);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        radioItems_->addButton(b, i);
        radioLayout->addWidget(b, 0, i);
    }

    TeThemeButton1 = new QPushButton(QStringLiteral("创建数据库"), this);
    TeThemeButton1->setObjectName(QStringLiteral("TeThemeButton1"));
    TeThemeButton4 = new QPushButton(QStringLiteral("保存"), this);
    TeThemeButton4->setObjectName(QStringLiteral("TeThemeButton4"));
    TeThemeButton3 = new QPushButton(QStringLiteral("退出"), this);
    TeThemeButton3->setObjectName(QStringLiteral("TeThemeButton3"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TeThemeButton1);
    buttons->addStretch();
    buttons->addWidget(TeThemeButton4);
    buttons->addWidget(TeThemeButton3);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(RadioGroup1);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    setEnterChain({Edit1, Edit2, Edit3, TeThemeButton4});
    connect(radioItems_, &QButtonGroup::idClicked, this, &TREGSQL::RadioGroup1Click);
    connect(TeThemeButton4, &QPushButton::clicked, this, &TREGSQL::TeThemeButton4Click);
    connect(TeThemeButton3, &QPushButton::clicked, this, &TREGSQL::TeThemeButton3Click);
    connect(TeThemeButton1, &QPushButton::clicked, this, &TREGSQL::TeThemeButton1Click);

    FormCreate();
}

void TREGSQL::FormCreate()
{
    try {
        ini_ = LoadIniValues(programFolder());
    } catch (const UserError& e) {
        // Without the file the boxes stay empty and the server type is chosen; saving will fail too.
        ini_ = IniValues{};
        ini_.DbType = kSqlServer;
        warn(e.message(), this);
    }
    Edit1->setText(ini_.DbServer);
    Edit2->setText(ini_.DbUser);
    Edit3->setText(ini_.DbPassword);
    const bool server = ini_.DbType == kSqlServer; // exactly, as the main program decides
    radioItems_->button(server ? 0 : 1)->setChecked(true);
    TeThemeButton1->setEnabled(server);
}

void TREGSQL::RadioGroup1Click(int item)
{
    ini_.DbType = item == 0 ? kSqlServer : kAccess;
    TeThemeButton1->setEnabled(item == 0);
}

void TREGSQL::TeThemeButton4Click()
{
    IniValues values = ini_;
    values.DbServer = Edit1->text();
    values.DbUser = Edit2->text();
    values.DbPassword = Edit3->text();
    values.DbType = radioItems_->checkedId() == 0 ? kSqlServer : kAccess;
    try {
        SaveIniValues(values, programFolder());
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    }
    ini_ = values;
    info(QStringLiteral("保存成功！请重启系统！"), this);
    KillProcessByName(kMainProgram);
    accept();
}

void TREGSQL::TeThemeButton3Click()
{
    KillProcessByName(kMainProgram);
    reject();
}

void TREGSQL::TeThemeButton1Click()
{
    // The boxes as they stand, saved or not.
    const ConnectionSettings server = serverSettings(Edit1->text(), Edit2->text(), Edit3->text());
    try {
        WaitCursor wait;
        createSystemDatabase(server, QStringLiteral("ryxo"), kDatabaseSettleMs);
    } catch (const UserError& e) {
        warn(e.message(), this);
        return;
    } catch (const std::exception& e) {
        warn(QString::fromLocal8Bit(e.what()), this);
        return;
    }
    info(QStringLiteral("创建成功！请重启系统！"), this);
}

void TREGSQL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (centred_)
        return;
    centred_ = true;
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace ravik
